#pragma once
// tolvane-sync's exit status by what ended the run, for the scripts that start it: one value per
// cause a script acts on differently (try later, fix the server, wait for the other run, fix the
// command). Listed in the help (sync_texts::kHelp) and docs/reference.md.

#include "run/update_view.h"

namespace tolvane::sync {

enum ExitCode : int {
  kExitDone = 0,           // up to date, or updated
  kExitFailed = 1,         // an error of the run itself: the disk, the game folder, a fault
  kExitUsage = 2,          // the command line or _settings.ini is wrong: nothing was tried
  kExitFilesFailed = 3,    // the run went through, but some files (or the hosts file) failed
  kExitNoManifest = 4,     // the list of updates could not be had, or was refused: nothing changed
  kExitLockHeld = 5,       // another run is updating this game folder
  kExitInterrupted = 130,  // stopped by Ctrl-C (SIGINT) or SIGTERM, as shells count it
};

// The status of a run that ended with `summary`.
ExitCode ExitCodeOf(const RunSummary& summary);

}  // namespace tolvane::sync
