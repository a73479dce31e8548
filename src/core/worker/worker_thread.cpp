#include "worker/worker_thread.h"

#include <chrono>
#include <thread>

#include "platform/http.h"

namespace tolvane {

void WorkerThread::Start() {
  std::thread([self = shared_from_this()] { self->RunAndRelease(); }).detach();
}

void WorkerThread::AwaitGone(const std::weak_ptr<WorkerThread>& worker) {
  while (!worker.expired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void WorkerThread::RunAndRelease() {
  try {
    Execute();
  } catch (...) {
    // An error that escapes the run has been reported by the run's own status, if at all; the
    // worker ends quietly.
  }
  platform::ReleaseThreadHttpState();
  if (on_ended_) on_ended_();
}

}  // namespace tolvane
