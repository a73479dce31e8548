#pragma once
// The run's first step: the manifest fetched (from a mirror where the server fails), its signature
// checked when keys are trusted, and extracted into the game folder. Worker thread.

#include <string>

#include "run/run_context.h"

namespace tolvane {

// Brings `files.lst` to `manifest_path`; true when it is there to be read. A download or an
// extraction that failed is reported (the run's status left failed); a signature that does not
// verify, or a manifest that cannot be stored, throws ERunFailure.
bool FetchManifest(RunContext& run, const std::string& manifest_path);

}  // namespace tolvane
