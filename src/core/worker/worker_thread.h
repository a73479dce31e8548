#pragma once
// A worker that serves exactly one run on a thread of its own: created suspended, started, and
// freed by itself when its run returns, also after an error. Nothing stops it; the owner may ask to
// be told on the worker thread when the run has ended, and may keep a weak_ptr, which expires once
// the worker is gone (a program that ends waits for that, so that no run outlives what it uses).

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

  // Waits until the worker watched by `worker` has freed itself.
  static void AwaitGone(const std::weak_ptr<WorkerThread>& worker);

 protected:
  WorkerThread() = default;
  virtual void Execute() = 0;

 private:
  void RunAndRelease();

  std::function<void()> on_ended_;
};

}  // namespace tolvane
