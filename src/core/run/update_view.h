#pragma once
// What the main thread does with the update worker's notifications: the launcher window, the
// terminal of tolvane-sync, or a test's recorder. Every call runs on the main thread while the
// worker waits; an exception thrown here is raised again in the worker at the sending step.

#include <cstdint>
#include <string>

namespace tolvane {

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
  // What the downloads will cost, before they start: the files queued and the bytes of their
  // downloads. A view that shows nothing of it leaves it as it is.
  virtual void QueueReady(std::int32_t /*files*/, std::int64_t /*bytes*/) {}
  // After each queued line: the bytes the queue's downloads have taken so far.
  virtual void QueueProgress(std::int64_t /*downloaded*/) {}
  // Before QueueProgress, when a file planned to come by its changed parts came whole: the
  // queue's downloads cost `bytes` more than QueueReady said.
  virtual void QueueGrew(std::int64_t /*bytes*/) {}
};

}  // namespace tolvane
