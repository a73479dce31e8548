#pragma once
// The update run on a terminal: the status line in Russian and the two gauges as progress bars
// with bytes, speed and time left, redrawn in place. Without a terminal, one line per status.
// Main thread only, like every UpdateView.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/queue_meter.h"
#include "run/update_view.h"
#include "sync/file_steps.h"

namespace tolvane::sync {

class TerminalView : public UpdateView {
 public:
  using StoreRevisionFunction = std::function<void(std::int32_t)>;

  TerminalView(std::FILE* out, bool interactive, StoreRevisionFunction store_revision);

  void ShowStatus(const std::string& text) override;
  void SetGaugeMax(std::int32_t gauge, std::int32_t maximum) override;
  void SetFileProgress(std::int32_t value) override;
  void SetTotalProgress(std::int32_t value) override;
  void StoreRevision(std::int32_t revision) override;
  void LockButtons() override {}
  void UnlockButtons() override;
  void ReportFailure(const std::string& reason) override { reasons_.push_back(reason); }
  // One line above the bars (sync_texts::QueueReady: the files and bytes to fetch); from then on
  // the total bar tells the queue's bytes, the file under way, the speed and the time left.
  void QueueReady(std::int32_t files, std::int64_t bytes) override;
  void QueueProgress(const QueueCount& count) override;
  // A line below the bars that says how the run ended, before its final status.
  void RunEnded(const RunSummary& summary) override;

  // The status text the run ended with (Windows-1251), and whether it ended normally.
  const std::string& FinalStatus() const { return status_; }
  bool Unlocked() const { return unlocked_; }
  // The reasons of the run's failures, in order (Windows-1251).
  const std::vector<std::string>& Reasons() const { return reasons_; }
  // How the run ended, once it has.
  const std::optional<RunSummary>& Summary() const { return summary_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Gauge {
    std::int32_t maximum = 100;
    std::int32_t value = 0;
    bool set = false;  // by a SetGaugeMax
  };

  void Redraw(bool force);
  void PrintStatusLine(const std::string& text);
  std::string FileLine() const;
  std::string TotalLine() const;
  // Without a terminal: the queue's line, unless it is the one printed last.
  void PrintQueueLine();
  // Above the bars when they are drawn; else a line of its own.
  void PrintAbove(const std::string& line);

  std::FILE* out_;
  bool interactive_;
  StoreRevisionFunction store_revision_;
  std::string status_;
  Gauge file_;
  Gauge total_;
  bool drawn_ = false;
  bool unlocked_ = false;
  std::vector<std::string> reasons_;
  std::optional<RunSummary> summary_;
  Clock::time_point last_draw_{};
  QueueMeter queue_;
  Clock::time_point last_queue_line_{};
  std::string last_queue_text_;  // the queue's line printed last, without a terminal
  // Without a terminal, when a line of each file-by-file step (checking, downloading,
  // extracting) was printed last: one every few seconds, not one per file.
  std::array<Clock::time_point, kFileSteps> last_step_line_{};
};

}  // namespace tolvane::sync
