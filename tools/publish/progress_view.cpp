#include "publish/progress_view.h"

#include <string>

#include "publish/tree/size_text.h"

namespace tolvane::publish {
namespace {

// A line of a log every this often while a phase runs.
constexpr std::chrono::seconds kLogPeriod{5};
// A terminal's line is drawn again at most this often.
constexpr std::chrono::milliseconds kDrawPeriod{200};
// The rate is said once a phase has run this long: before it, it says little.
constexpr std::chrono::seconds kRateAfter{1};

struct PhaseNames {
  const char* word;   // in the lines that say where it is
  const char* title;  // in the line that says it starts
};

PhaseNames NamesOf(BuildPhase phase) {
  switch (phase) {
    case BuildPhase::kReading:
      return {"reading", "reading files to compare them with the last build"};
    case BuildPhase::kCompressing:
      return {"compressing", "compressing the changed files"};
    case BuildPhase::kChunks:
      return {"chunks", "cutting large files into chunks"};
    case BuildPhase::kPacking:
      return {"packing", "packing the new chunks"};
    case BuildPhase::kChecking:
      return {"checking", "checking the new chunk indexes against their files"};
    case BuildPhase::kPatches:
      return {"patches", "making patches from the previous revision"};
    case BuildPhase::kManifest:
      return {"manifest", "writing the manifest"};
  }
  return {"", ""};
}

std::string FilesAndBytes(const PublishProgress& progress) {
  return std::to_string(progress.files_total) + " file" + (progress.files_total == 1 ? "" : "s") +
         ", " + BytesText(progress.bytes_total);
}

// "120 of 2000 files, 1.2 GiB of 3.4 GiB, 85.3 MiB/s", the rate once it says something.
std::string Where(const PublishProgress& progress, std::chrono::duration<double> running) {
  std::string text = std::to_string(progress.files_done) + " of " +
                     std::to_string(progress.files_total) + " files";
  if (progress.bytes_total > 0) {
    text += ", " + BytesText(progress.bytes_done) + " of " + BytesText(progress.bytes_total);
    if (running >= kRateAfter && progress.bytes_done > 0) {
      text += ", " +
              BytesText(static_cast<std::uint64_t>(static_cast<double>(progress.bytes_done) /
                                                   running.count())) +
              "/s";
    }
  }
  return text;
}

bool Empty(const PublishProgress& progress) {
  return progress.files_total == 0 && progress.bytes_total == 0;
}

}  // namespace

void ProgressView::Show(const PublishProgress& progress) {
  const Clock::time_point now = Clock::now();
  const bool new_phase = !started_ || progress.phase != phase_;
  if (new_phase) {
    started_ = true;
    phase_ = progress.phase;
    phase_start_ = now;
  }
  if (terminal_) {
    if (new_phase || now - last_shown_ >= kDrawPeriod) Draw(progress, now);
  } else if (new_phase) {
    const PhaseNames names = NamesOf(progress.phase);
    if (progress.phase == BuildPhase::kManifest) {
      std::fprintf(out_, "build: %s\n", names.title);
    } else if (Empty(progress)) {
      std::fprintf(out_, "build: %s: none\n", names.title);
    } else {
      std::fprintf(out_, "build: %s (%s)\n", names.title, FilesAndBytes(progress).c_str());
    }
    last_shown_ = now;
  } else if (now - last_shown_ >= kLogPeriod) {
    Print(progress, now);
  }
}

void ProgressView::Draw(const PublishProgress& progress, Clock::time_point now) {
  const PhaseNames names = NamesOf(progress.phase);
  std::string line = names.word;
  if (Empty(progress)) {
    line = names.title;
  } else {
    const double part = progress.bytes_total
                            ? static_cast<double>(progress.bytes_done) / progress.bytes_total
                            : static_cast<double>(progress.files_done) / progress.files_total;
    const int filled = static_cast<int>(part * 30);
    char bar[64];
    std::snprintf(bar, sizeof bar, " [%-30s] %3d%%  ", std::string(filled, '#').c_str(),
                  static_cast<int>(part * 100));
    line += bar + Where(progress, now - phase_start_);
  }
  // Back to the line's start, and what the last drawing left beyond this one cleared.
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  drawn_ = true;
  last_shown_ = now;
}

void ProgressView::Print(const PublishProgress& progress, Clock::time_point now) {
  std::fprintf(out_, "build: %s %s\n", NamesOf(progress.phase).word,
               Where(progress, now - phase_start_).c_str());
  last_shown_ = now;
}

void ProgressView::End() {
  if (!drawn_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace tolvane::publish
