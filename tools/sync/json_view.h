#pragma once
// tolvane-sync --json: the update run told as one JSON object a line on standard output, for
// scripts and other front ends, instead of the player's lines. The events, in their order:
//   {"event":"status","text":T}                      each status, as it comes
//   {"event":"file","name":F,"step":S}               after the status that begins a file's step:
//                                                    "checking", "downloading" or "extracting"
//   {"event":"progress","files_done":N,"files_total":N,"bytes_done":N,"bytes_total":N,
//    "bytes_per_second":N|null,"seconds_left":N|null} the queue's downloads: when they begin, at
//                                                    most every 500 ms, and their last count
//   {"event":"reason","file":F|null,"text":T}        each failure, as it happens
//   {"event":"outcome","outcome":O,"exit_code":N,"installed":N,"failed":N,"bytes":N}
//                                                    the last line: "up_to_date", "updated",
//                                                    "failed" or "stopped"
// Main thread only, like every UpdateView.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "run/queue_meter.h"
#include "run/update_view.h"

namespace tolvane::sync {

class JsonView : public UpdateView {
 public:
  using StoreRevisionFunction = std::function<void(std::int32_t)>;

  JsonView(std::FILE* out, StoreRevisionFunction store_revision);

  void ShowStatus(const std::string& text) override;
  void SetGaugeMax(std::int32_t /*gauge*/, std::int32_t /*maximum*/) override {}
  void SetFileProgress(std::int32_t /*value*/) override {}
  void SetTotalProgress(std::int32_t value) override { queue_.LinesDone(value); }
  void StoreRevision(std::int32_t revision) override { store_revision_(revision); }
  void LockButtons() override {}
  void UnlockButtons() override { unlocked_ = true; }
  void ReportFailure(const std::string& reason) override { ReportFailureOf({}, reason); }
  void ReportFailureOf(const std::string& file, const std::string& reason) override;
  void QueueReady(std::int32_t files, std::int64_t bytes) override;
  void QueueProgress(const QueueCount& count) override;
  void RunEnded(const RunSummary& summary) override;

  // The last line, once the run is over and its exit status known. A run that ended without
  // giving the buttons back (cut short by an error of its own) says so as a reason first.
  void Outcome(int exit_code);
  bool Unlocked() const { return unlocked_; }
  const std::optional<RunSummary>& Summary() const { return summary_; }

 private:
  using Clock = std::chrono::steady_clock;

  void PrintProgress();

  std::FILE* out_;
  StoreRevisionFunction store_revision_;
  bool unlocked_ = false;
  std::optional<RunSummary> summary_;
  QueueMeter queue_;
  Clock::time_point last_progress_{};
  std::string last_progress_text_;  // the progress line printed last
};

// A failure before the run (the command line, the settings): {"event":"error","text":T,
// "exit_code":N}, `text` in UTF-8.
void PrintJsonError(std::FILE* out, const std::string& text, int exit_code);

}  // namespace tolvane::sync
