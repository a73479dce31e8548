#pragma once
// The run's scan: which files of a files section differ from what the manifest says. Worker
// thread.

#include <vector>

#include "manifest/entries.h"
#include "manifest/game_paths.h"
#include "run/run_context.h"

namespace tolvane {

// Appends to `queue` the files of `lines` whose local file is missing or differs, hashing ahead on
// every core and reporting line by line in order; a broken line fails on its own. `listed`: every
// file the manifest lists (nothing: this section's), whose downloads a finished file keeps.
void CheckFileList(RunContext& run, const std::vector<manifest::FileLine>& lines,
                   std::vector<manifest::FileEntry>& queue, const ListedFiles* listed = nullptr);

}  // namespace tolvane
