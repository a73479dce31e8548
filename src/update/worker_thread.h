#pragma once
// A worker that serves exactly one run on a thread of its own: created suspended, started, and
// freed by itself when its run returns, also after an error. Nothing waits for it or stops it; the
// owner may keep a weak_ptr, or ask to be told on the worker thread when the run has ended.

#include <functional>
#include <memory>

namespace tolvane {

class WorkerThread : public std::enable_shared_from_this<WorkerThread> {
 public:
  virtual ~WorkerThread() = default;

  // Main thread, before Start(): called on the worker thread as the run's very last step; it must
  // not throw.
  void OnEnded(std::function<void()> callback) { on_ended_ = std::move(callback); }

  // Main thread: starts the run. The worker holds itself alive until the run has returned.
  void Start();

 protected:
  WorkerThread() = default;
  virtual void Execute() = 0;

 private:
  void RunAndRelease();

  std::function<void()> on_ended_;
};

}  // namespace tolvane
