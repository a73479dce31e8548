#pragma once
// Starting other programs. Called on the main thread and on the update worker.

#include <string>

namespace tolvane::platform {

// Starts the program or script at `path` with no arguments in the current directory, and does not
// wait for it. `folder` is the folder part of `path`. A start that fails is not reported.
void StartProgram(const std::string& path, const std::string& folder);

// The full path of this program's own executable.
std::string OwnExecutablePath();

// The program `name` (without ".exe") as the system's search path finds it; empty when it finds
// none.
std::string FindProgramOnSearchPath(const std::string& name);

// The processors this process may run on (its affinity, as `taskset` or a container sets it), at
// least 1. Threads beyond that only take turns on the same cores and evict each other's caches.
unsigned UsableCores();

}  // namespace tolvane::platform
