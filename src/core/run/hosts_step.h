#pragma once
// The run's hosts step: the manifest's host names mapped in the system's hosts file, with the
// administrator's rights through the small helper when the run may not write the file itself.
// Worker thread.

#include <string>
#include <vector>

#include "run/run_context.h"

namespace tolvane {

// The hosts file that EditHostsFile changes (hosts.msn where there is one); empty when the system
// has none.
std::string HostsFilePath(const RunOptions& options);

// Brings the manifest's host names into the hosts file, showing what it does.
void EditHostsFile(RunContext& run, const std::vector<std::string>& entries);

// EditHostsFile, or the helper with the rights it needs; a hosts file that could not be changed
// fails the run with its reason but keeps the game files going. An unusable hosts section ends the
// run (ERunFailure).
void ApplyHosts(RunContext& run, const std::vector<std::string>& entries);

}  // namespace tolvane
