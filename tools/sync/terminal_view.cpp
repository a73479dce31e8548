#include "sync/terminal_view.h"

#include <algorithm>

#include "sync/file_steps.h"
#include "sync/sync_texts.h"
#include "texts/outcome_texts.h"
#include "texts/quantities.h"
#include "texts/status_texts.h"
#include "util/cp1251.h"
#include "util/printable.h"

namespace tolvane::sync {
namespace {

constexpr int kBarWidth = 30;

// Fractions are cut, not rounded, so 199 of 200 gives 29 marks and 99%, and the bar is full only
// at the maximum. Without a positive maximum it is empty at 0 and full above. The clamp also keeps
// the percentage within its small buffer.
std::string Bar(std::int32_t value, std::int32_t maximum) {
  const double part = maximum > 0 ? std::clamp(static_cast<double>(value) / maximum, 0.0, 1.0)
                                  : (value > 0 ? 1.0 : 0.0);
  const int filled = static_cast<int>(part * kBarWidth);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(part * 100));
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " + percent;
}

// Without a terminal, the queue's line is printed at most this often.
constexpr std::chrono::seconds kPlainQueueLineEvery{5};

}  // namespace

TerminalView::TerminalView(std::FILE* out, bool interactive, StoreRevisionFunction store_revision)
    : out_(out), interactive_(interactive), store_revision_(std::move(store_revision)) {}

void TerminalView::ShowStatus(const std::string& text) {
  const bool changed = text != status_;
  status_ = text;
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
  if (const std::optional<FileStepStatus> file = FileStepOf(text)) {
    const auto step = static_cast<std::size_t>(file->step);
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
  } else if (gauge == 1) {
    total_ = {maximum, 0, true};
  }
  Redraw(false);
}

void TerminalView::SetFileProgress(std::int32_t value) {
  file_.value = value;
  Redraw(false);
}

void TerminalView::SetTotalProgress(std::int32_t value) {
  total_.value = value;
  queue_.LinesDone(value);
  Redraw(false);
}

void TerminalView::StoreRevision(std::int32_t revision) { store_revision_(revision); }

void TerminalView::PrintAbove(const std::string& line) {
  // The bars are drawn again below it.
  if (drawn_) std::fputs("\033[2F\033[K", out_);
  drawn_ = false;
  std::fprintf(out_, "%s\n", line.c_str());
}

void TerminalView::QueueReady(std::int32_t files, std::int64_t bytes) {
  PrintAbove(sync_texts::QueueReady(static_cast<int>(files), SizeText(bytes)));
  queue_.Ready(files, bytes, Clock::now());
  Redraw(true);
}

void TerminalView::QueueProgress(const QueueCount& count) {
  const auto now = Clock::now();
  queue_.Progress(count, now);
  // Every few seconds; RunEnded prints the last one, which tells it all.
  if (!interactive_ && now - last_queue_line_ >= kPlainQueueLineEvery) {
    last_queue_line_ = now;
    PrintQueueLine();
  }
  Redraw(false);
}

// The same line twice in a row (a queue that came whole before its last print) says nothing new.
void TerminalView::PrintQueueLine() {
  std::string line = sync_texts::QueueTotal(queue_.Text());
  if (line == last_queue_text_) return;
  std::fprintf(out_, "%s\n", line.c_str());
  last_queue_text_ = std::move(line);
}

void TerminalView::RunEnded(const RunSummary& summary) {
  summary_ = summary;
  if (!interactive_ && queue_.Active()) {
    PrintQueueLine();
  }
  switch (summary.outcome) {
    case RunSummary::Outcome::kUpToDate:
      PrintAbove(texts::kUpToDate);
      break;
    case RunSummary::Outcome::kUpdated:
      PrintAbove(texts::UpdatedSummary(summary.installed, summary.bytes));
      break;
    case RunSummary::Outcome::kFailed:
      // Its status says so, and its reasons follow on standard error.
      break;
  }
  Redraw(true);
}

void TerminalView::UnlockButtons() {
  unlocked_ = true;
  if (interactive_) {
    Redraw(true);
    // The last bar has no line break of its own, so later output would run on from it.
    std::fputc('\n', out_);
  }
  std::fflush(out_);
}

std::string TerminalView::FileLine() const {
  return sync_texts::kFileBarLabel + Bar(file_.value, file_.maximum);
}

// The queue by its bytes while it is under way; before it, the lines of the scan done of all.
std::string TerminalView::TotalLine() const {
  if (queue_.Active()) {
    return sync_texts::kTotalBarLabel + Bar(queue_.Percent(), 100) + "  " + queue_.Text();
  }
  if (!total_.set) return sync_texts::kTotalBarLabel + Bar(0, 1);
  const std::int32_t lines = total_.maximum + 1;
  return sync_texts::kTotalBarLabel + Bar(total_.value, lines) + "  " +
         sync_texts::LinesOf(total_.value, lines);
}

// Progress comes once per kilobyte; the screen is redrawn at most ten times a second.
void TerminalView::Redraw(bool force) {
  if (!interactive_) return;
  const auto now = Clock::now();
  // A skipped draw loses nothing, since the next one shows the state as it is then.
  if (!force && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  // The cursor rests at the end of the third line, so two lines up is the status.
  if (drawn_) std::fputs("\033[2F", out_);
  drawn_ = true;
  std::fprintf(out_, "\033[K%s\n\033[K%s\n\033[K%s", Printable(Cp1251ToUtf8(status_)).c_str(),
               FileLine().c_str(), TotalLine().c_str());
  std::fflush(out_);
}

}  // namespace tolvane::sync
