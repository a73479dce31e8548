#pragma once
// The update run as a whole: the manifest fetched and checked, its hosts, the launcher's own file,
// the scan of the files sections and the install of what differs, reported to the view.

#include <memory>

#include "run/run_context.h"
#include "worker/worker_thread.h"

namespace tolvane {

// The whole run, on the calling (worker) thread: one run per game folder at a time, whichever
// program runs it; its block of the log written when the options name a log.
void RunUpdate(RunContext& run);

// The update run on a worker thread of its own (WorkerThread); its notifications reach `view` on
// the main thread.
class UpdateWorker : public WorkerThread {
 public:
  UpdateWorker(MainThread& main_thread, UpdateView& view, RunOptions options)
      : context_(main_thread, view, std::move(options)) {}

 protected:
  void Execute() override;

 private:
  RunContext context_;
};

}  // namespace tolvane
