#pragma once
// The run's self step: a changed updater executable is fetched, checked and handed to the
// replacement script, which ends this process and starts the new copy (or, for tolvane-sync,
// installed like any other file). Worker thread.

#include <string>

#include "run/run_context.h"

namespace tolvane {

// Only a plain file name (no folder, blank, control character or shell character) may name the
// updater in the self entry.
bool IsPlainFileName(const std::string& name);

// Replaces the updater's own executable when the manifest's self entry differs from it. Throws
// EListError for an entry of fewer than three fields.
void CheckSelf(RunContext& run, const std::string& entry);

}  // namespace tolvane
