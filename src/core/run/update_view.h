#pragma once
// What the main thread does with the update worker's notifications: the launcher window, the
// terminal of tolvane-sync, or a test's recorder. Every call runs on the main thread while the
// worker waits; an exception thrown here is raised again in the worker at the sending step.

#include <cstdint>
#include <optional>
#include <string>

#include "texts/reason.h"

namespace tolvane {

// The bytes of the queue's downloads.
struct QueueCount {
  // What they take, as far as known now: it grows when a file planned to come by its changed parts
  // comes whole, or a file is fetched again.
  std::int64_t total = 0;
  std::int64_t done = 0;  // what came of it
  std::int64_t kept = 0;  // of `done`, what earlier runs had downloaded: no measure of speed
  bool operator==(const QueueCount&) const = default;
};

// How an update run ended.
struct RunSummary {
  enum class Outcome {
    kUpToDate,  // nothing needed changing
    kUpdated,   // files were installed, none failed
    kFailed,    // the run or a file failed: the reasons were reported
  };
  Outcome outcome = Outcome::kUpToDate;
  std::int32_t installed = 0;
  std::int32_t failed = 0;
  std::int64_t bytes = 0;  // what the queued files' downloads brought
  // The kind of the failure that ended the run before it went through its files (the manifest not
  // had or refused, the lock held, an error of the run); none when it went through them.
  std::optional<ReasonKind> stopped_by = {};
};

class UpdateView {
 public:
  virtual ~UpdateView() = default;

  virtual void ShowStatus(const std::string& text) = 0;
  // `gauge` 0 is the file gauge, 1 the total gauge; any other value changes nothing.
  virtual void SetGaugeMax(std::int32_t gauge, std::int32_t maximum) = 0;
  virtual void SetFileProgress(std::int32_t value) = 0;
  virtual void SetTotalProgress(std::int32_t value) = 0;
  virtual void StoreRevision(std::int32_t revision) = 0;
  virtual void LockButtons() = 0;
  virtual void UnlockButtons() = 0;
  // Why something failed, in Russian (Windows-1251): sent as each failure happens, before the
  // final status. The status line keeps the system's texts; this is what the player reads on.
  virtual void ReportFailure(const std::string& reason) = 0;
  // The run sends each failure here: with the game folder's file it is about (Windows-1251, as
  // the manifest names it), empty when it is no one file's. A view that does not tell the file
  // takes the reason alone.
  virtual void ReportFailureOf(const std::string& /*file*/, const std::string& reason) {
    ReportFailure(reason);
  }
  // What the downloads will cost, before they start: the files queued and the bytes of their
  // downloads. A view that shows nothing of it leaves it as it is.
  virtual void QueueReady(std::int32_t /*files*/, std::int64_t /*bytes*/) {}
  // As the queue's downloads go (a few times a second, and after each queued line): what they
  // take and what came of it, the files worked ahead of their turn included.
  virtual void QueueProgress(const QueueCount& /*count*/) {}
  // Before the final ShowStatus: how the run ended, in a word for the player.
  virtual void RunEnded(const RunSummary& /*summary*/) {}
};

}  // namespace tolvane
