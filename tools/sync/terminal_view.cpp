#include "sync/terminal_view.h"

#include <algorithm>
#include <cmath>

#include "sync/sync_texts.h"
#include "texts/status_texts.h"
#include "util/cp1251.h"
#include "util/printable.h"

namespace tolvane::sync {
namespace {

constexpr int kBarWidth = 30;

std::string Bar(std::int32_t value, std::int32_t maximum) {
  const double part = maximum > 0 ? std::clamp(static_cast<double>(value) / maximum, 0.0, 1.0)
                                  : (value > 0 ? 1.0 : 0.0);
  const int filled = static_cast<int>(part * kBarWidth);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(part * 100));
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " + percent;
}

std::string Bytes(double bytes) { return SizeText(static_cast<std::int64_t>(bytes)); }

// Without a terminal, the queue's line is printed at most this often.
constexpr std::chrono::seconds kPlainQueueLineEvery{5};

}  // namespace

TerminalView::TerminalView(std::FILE* out, bool interactive, StoreRevisionFunction store_revision)
    : out_(out), interactive_(interactive), store_revision_(std::move(store_revision)) {}

void TerminalView::ShowStatus(const std::string& text) {
  const bool changed = text != status_;
  status_ = text;
  in_download_ = text.rfind(texts::kDownloading, 0) == 0;
  if (in_download_) downloading_ = 0;
  if (!interactive_) {
    if (changed && !text.empty()) PrintStatusLine(text);
    return;
  }
  Redraw(true);
}

// A log read later, not watched: a line per file of a client of 200,000 files would be 200,000
// lines, so each file-by-file step prints its first file and then one every few seconds, with
// where it is; any other status is printed as it comes.
void TerminalView::PrintStatusLine(const std::string& text) {
  static const std::array<const std::string*, 3> kSteps = {&texts::kChecking, &texts::kDownloading,
                                                           &texts::kExtracting};
  for (std::size_t step = 0; step < kSteps.size(); ++step) {
    if (text.rfind(*kSteps[step], 0) != 0 || text == texts::kCheckingFiles) continue;
    const auto now = Clock::now();
    if (last_step_line_[step] != Clock::time_point{} &&
        now - last_step_line_[step] < kPlainQueueLineEvery) {
      return;
    }
    last_step_line_[step] = now;
    std::fprintf(out_, "%s%s\n", Printable(Cp1251ToUtf8(text)).c_str(),
                 sync_texts::StepOf(total_.value + 1, total_.maximum + 1).c_str());
    return;
  }
  std::fprintf(out_, "%s\n", Printable(Cp1251ToUtf8(text)).c_str());
}

void TerminalView::SetGaugeMax(std::int32_t gauge, std::int32_t maximum) {
  if (gauge == 0) {
    file_ = {maximum, 0};
    speed_since_ = Clock::now();
    speed_base_ = 0;
    bytes_per_second_ = 0;
  } else if (gauge == 1) {
    total_.maximum = maximum;
  }
  Redraw(false);
}

void TerminalView::SetFileProgress(std::int32_t value) {
  if (in_download_ && queue_) {
    downloading_ = std::max<std::int64_t>(downloading_, value);
    queue_->Note(committed_ + downloading_, Clock::now());
  }
  if (value < file_.value) {
    speed_since_ = Clock::now();
    speed_base_ = value;
  }
  file_.value = value;
  const double seconds = std::chrono::duration<double>(Clock::now() - speed_since_).count();
  if (seconds >= 0.5) {
    bytes_per_second_ = (value - speed_base_) / seconds;
    speed_since_ = Clock::now();
    speed_base_ = value;
  }
  Redraw(false);
}

void TerminalView::SetTotalProgress(std::int32_t value) {
  total_.value = value;
  Redraw(false);
}

void TerminalView::StoreRevision(std::int32_t revision) { store_revision_(revision); }

void TerminalView::QueueReady(std::int32_t files, std::int64_t bytes) {
  // Above the bars, which are drawn again below it.
  if (drawn_) std::fputs("\033[2F\033[K", out_);
  drawn_ = false;
  std::fprintf(
      out_, "%s\n",
      sync_texts::QueueReady(static_cast<int>(files), Bytes(static_cast<double>(bytes))).c_str());
  queue_.emplace(bytes);
  queue_->Note(0, Clock::now());
  Redraw(true);
}

void TerminalView::QueueGrew(std::int64_t bytes) {
  if (queue_) queue_->SetTotal(queue_->Total() + bytes);
}

void TerminalView::QueueProgress(std::int64_t downloaded) {
  if (!queue_) return;
  committed_ = downloaded;
  downloading_ = 0;
  const auto now = Clock::now();
  queue_->Note(committed_, now);
  // Every few seconds, and once the whole queue came, so that the last line tells it all.
  const bool whole = committed_ >= queue_->Total();
  if (!interactive_ && (now - last_queue_line_ >= kPlainQueueLineEvery || whole)) {
    last_queue_line_ = now;
    std::fprintf(out_, "%s\n", sync_texts::QueueTotal(queue_->Text()).c_str());
  }
  Redraw(false);
}

void TerminalView::UnlockButtons() {
  unlocked_ = true;
  if (interactive_) {
    Redraw(true);
    std::fputc('\n', out_);
  }
  std::fflush(out_);
}

std::string TerminalView::FileLine() const {
  std::string line = sync_texts::kFileBarLabel + Bar(file_.value, file_.maximum) + "  " +
                     Bytes(file_.value) + " / " + Bytes(file_.maximum);
  if (bytes_per_second_ > 0 && file_.value < file_.maximum) {
    const int left = static_cast<int>(std::ceil((file_.maximum - file_.value) / bytes_per_second_));
    char speed[64];
    std::snprintf(speed, sizeof speed, "  %s  %d:%02d",
                  SpeedText(static_cast<std::int64_t>(bytes_per_second_)).c_str(), left / 60,
                  left % 60);
    line += speed;
  }
  return line;
}

std::string TerminalView::TotalLine() const {
  std::string line = sync_texts::kTotalBarLabel + Bar(total_.value, total_.maximum) + "  " +
                     std::to_string(total_.value) + " / " + std::to_string(total_.maximum);
  if (queue_) line += "  " + queue_->Text();
  return line;
}

// Progress comes once per kilobyte; the screen is redrawn at most ten times a second.
void TerminalView::Redraw(bool force) {
  if (!interactive_) return;
  const auto now = Clock::now();
  if (!force && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  if (drawn_) std::fputs("\033[2F", out_);
  drawn_ = true;
  std::fprintf(out_, "\033[K%s\n\033[K%s\n\033[K%s", Printable(Cp1251ToUtf8(status_)).c_str(),
               FileLine().c_str(), TotalLine().c_str());
  std::fflush(out_);
}

}  // namespace tolvane::sync
