#pragma once
// Runs a piece of the update worker on a real worker thread while the calling (main) thread runs
// the plain main loop, and hands back what the worker raised.

#include <exception>
#include <functional>
#include <memory>

#include "run/run_context.h"
#include "support/recording_view.h"
#include "worker/plain_main_loop.h"
#include "worker/worker_thread.h"

namespace tolvane::testing {

// A worker whose run is a test's script over a run's context: the steps of the run take it as
// theirs.
class ScriptedWorker : public WorkerThread, public RunContext {
 public:
  using Script = std::function<void(ScriptedWorker&)>;
  ScriptedWorker(MainThread& main_thread, UpdateView& view, Script script)
      : RunContext(main_thread, view), script_(std::move(script)) {}

 protected:
  void Execute() override { script_(*this); }

 private:
  Script script_;
};

// Runs `script` as a worker's run and returns the error that escaped it, if any.
inline std::exception_ptr RunOnWorker(RecordingView& view, const ScriptedWorker::Script& script) {
  PlainMainLoop loop;
  std::exception_ptr error;
  auto worker = std::make_shared<ScriptedWorker>(loop, view, [&](ScriptedWorker& self) {
    try {
      script(self);
    } catch (...) {
      error = std::current_exception();
    }
  });
  worker->OnEnded([&loop] { loop.Quit(); });
  worker->Start();
  const std::weak_ptr<WorkerThread> running = worker;
  worker.reset();
  loop.Run();
  WorkerThread::AwaitGone(running);
  return error;
}

// The text of an error, or "" for none.
inline std::string ErrorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace tolvane::testing
