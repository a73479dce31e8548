#pragma once
// The delta step of the install: which queued files come by their changed parts. A large file whose
// copy is exactly the content the revision's signed patch list names for it comes by its patch
// (or whole, where the list says the contents share too little). Any other copy (older by more
// revisions, damaged, cut short) is cut into chunks as the publisher cut it; when the revision's
// signed chunk list and the file's index check out and the parts it lacks cost at most half of
// its .bz2, it is planned to come by them. Anything off leaves the file to come whole, as before,
// with the reason in the log. Worker thread; the copies are cut on every core.

#include <memory>
#include <vector>

#include "delta/delta_plan.h"
#include "run/file_queue.h"
#include "run/run_context.h"

namespace tolvane {

using DeltaPlans = std::vector<std::shared_ptr<const delta::DeltaPlan>>;

// One plan per queued file; null where the file comes whole. The bytes downloaded to plan are
// counted in the run's results.
DeltaPlans PlanDeltas(RunContext& run, const FileQueue& queue);

}  // namespace tolvane
