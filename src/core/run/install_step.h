#pragma once
// The run's install: the queued files downloaded, extracted, checked, backed up and put in place.
// Worker thread.

#include "run/file_queue.h"
#include "run/run_context.h"

namespace tolvane {

// Installs the queue (files the scan found differing, each with its size), worked ahead on the
// options' jobs and committed in queue order; a failed download ends the queue, any other failure
// fails its line only. Leaves the run's final status in the state.
void DownloadQueue(RunContext& run, const FileQueue& queue);

}  // namespace tolvane
