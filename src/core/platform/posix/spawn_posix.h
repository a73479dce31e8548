#pragma once
// What the POSIX backends share to start other programs: finding one on PATH, and starting a
// command detached. Not a facility of its own: only the posix/ files include it.

#include <optional>
#include <string>
#include <vector>

namespace tolvane::platform {

// The first executable `name` in the folders of PATH.
std::optional<std::string> FindInSearchPath(const std::string& name);

// Starts `command` (a program's path and its arguments, never read by a shell) in a grandchild
// that init adopts: it outlives us and never lingers as our zombie. Returns 0 once the program
// runs, or the errno of the fork or of the exec that failed (ENOEXEC for a file that is no
// program, say).
int SpawnDetached(const std::vector<std::string>& command);

}  // namespace tolvane::platform
