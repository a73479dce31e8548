/*
 * Turns the calls of an update run into JSON lines, converting the run's Windows-1251 texts to
 * UTF-8 on the way. Queue calls update queue_, from which PrintProgress builds its line; that line
 * is held back by time and by comparison with the one before. RunEnded stores the summary, and
 * Outcome, called last, reads it together with the unlocked flag to write the closing line.
 */
#include "sync/json_view.h"

#include <cmath>

#include "cli/json_line.h"
#include "sync/file_steps.h"
#include "sync/sync_texts.h"
#include "util/cp1251.h"

namespace tolvane::sync {
namespace {

// As often as a script needs to follow the downloads, not once per kilobyte.
constexpr std::chrono::milliseconds kProgressEvery{500};

const char* OutcomeName(const RunSummary& summary) {
  // Looked at before the outcome, so a stopped run is told as such whatever its outcome says. An
  // empty stopped_by compares unequal and falls through to the switch.
  if (summary.stopped_by == ReasonKind::kStopped) return "stopped";
  switch (summary.outcome) {
    case RunSummary::Outcome::kUpToDate:
      return "up_to_date";
    case RunSummary::Outcome::kUpdated:
      return "updated";
    case RunSummary::Outcome::kFailed:
      return "failed";
  }
  return "failed";
}

}  // namespace

JsonView::JsonView(std::FILE* out, StoreRevisionFunction store_revision)
    : out_(out), store_revision_(std::move(store_revision)) {}

void JsonView::ShowStatus(const std::string& text) {
  if (text.empty()) return;
  cli::JsonLine().Add("event", "status").Add("text", Cp1251ToUtf8(text)).WriteTo(out_);
  if (const std::optional<FileStepStatus> file = FileStepOf(text)) {
    cli::JsonLine()
        .Add("event", "file")
        .Add("name", Cp1251ToUtf8(file->file))
        .Add("step", FileStepName(file->step))
        .WriteTo(out_);
  }
}

void JsonView::ReportFailureOf(const std::string& file, const std::string& reason) {
  cli::JsonLine line;
  line.Add("event", "reason");
  if (file.empty()) {
    line.AddNull("file");
  } else {
    line.Add("file", Cp1251ToUtf8(file));
  }
  line.Add("text", Cp1251ToUtf8(reason)).WriteTo(out_);
}

void JsonView::QueueReady(std::int32_t files, std::int64_t bytes) {
  queue_.Ready(files, bytes, Clock::now());
  PrintProgress();
}

void JsonView::QueueProgress(const QueueCount& count) {
  const auto now = Clock::now();
  // Counted even when no line is due, so the next one printed has the full count.
  queue_.Progress(count, now);
  if (now - last_progress_ >= kProgressEvery) PrintProgress();
}

void JsonView::RunEnded(const RunSummary& summary) {
  summary_ = summary;
  if (queue_.Active()) PrintProgress();  // the last count, unless it was the last printed
}

// The same count twice in a row says nothing new.
void JsonView::PrintProgress() {
  const TransferMeter& bytes = queue_.Bytes();
  const double speed = bytes.BytesPerSecond();
  // Once the bytes done reach the total there is nothing left to estimate, and seconds_left is
  // written as null.
  const std::optional<std::chrono::seconds> left =
      bytes.Done() < bytes.Total() ? bytes.Left() : std::optional<std::chrono::seconds>();
  cli::JsonLine line;
  line.Add("event", "progress")
      .Add("files_done", std::int64_t{queue_.FilesDone()})
      .Add("files_total", std::int64_t{queue_.Files()})
      .Add("bytes_done", bytes.Done())
      .Add("bytes_total", bytes.Total())
      .Add("bytes_per_second",
           speed > 0 ? std::optional<std::int64_t>(std::llround(speed)) : std::nullopt)
      .Add("seconds_left", left ? std::optional<std::int64_t>(left->count()) : std::nullopt);
  std::string text = line.Text();
  // Set even when the line is then dropped as a repeat, so the interval runs from the last
  // attempt, not from the last line written.
  last_progress_ = Clock::now();
  if (text == last_progress_text_) return;
  line.WriteTo(out_);
  last_progress_text_ = std::move(text);
}

void JsonView::Outcome(int exit_code) {
  if (!unlocked_ || !summary_) {
    ReportFailureOf({}, Utf8ToCp1251(sync_texts::kRunStoppedOnError));
  }
  static const RunSummary kCutShort{.outcome = RunSummary::Outcome::kFailed};
  // A summary counts only if the buttons were given back as well; otherwise the outcome is told as
  // failed, even if the stored summary says updated.
  const RunSummary& summary = unlocked_ && summary_ ? *summary_ : kCutShort;
  cli::JsonLine()
      .Add("event", "outcome")
      .Add("outcome", OutcomeName(summary))
      .Add("exit_code", std::int64_t{exit_code})
      .Add("installed", std::int64_t{summary.installed})
      .Add("failed", std::int64_t{summary.failed})
      .Add("bytes", summary.bytes)
      .WriteTo(out_);
}

void PrintJsonError(std::FILE* out, const std::string& text, int exit_code) {
  cli::JsonLine()
      .Add("event", "error")
      .Add("text", text)
      .Add("exit_code", std::int64_t{exit_code})
      .WriteTo(out);
}

}  // namespace tolvane::sync
