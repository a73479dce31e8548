#pragma once
// Starting other programs. Called on the main thread and on the update worker.

#include <optional>
#include <string>

namespace tolvane::platform {

// Why a program could not be started; nothing was started then.
struct StartFailure {
  enum class Cause {
    kMissing,        // no file under the name (or its folder is missing)
    kNoWine,         // a Windows program or batch file, and no wine to start it with
    kNotExecutable,  // a file without the permission to be started
    kFolder,         // a folder under the program's name
    kRefused,        // the system refused to start it (`system_code` says why)
  };
  Cause cause = Cause::kRefused;
  int system_code = 0;  // errno, GetLastError or WinExec's answer; 0: none known
};

// Whether the program or script at `path` could be started as StartProgram starts it, checked
// without starting anything.
std::optional<StartFailure> CheckStartable(const std::string& path);

// Starts the program or script at `path` with no arguments in the current directory, and does not
// wait for it. `folder` is the folder part of `path`. A program the system refused to start
// (missing, not a program, no wine for it) is reported.
std::optional<StartFailure> StartProgram(const std::string& path, const std::string& folder);

// The full path of this program's own executable.
std::string OwnExecutablePath();

// The program `name` (without ".exe") as the system's search path finds it; empty when it finds
// none.
std::string FindProgramOnSearchPath(const std::string& name);

// The processors this process may run on (its affinity, as `taskset` or a container sets it), at
// least 1. Threads beyond that only take turns on the same cores and evict each other's caches.
unsigned UsableCores();

}  // namespace tolvane::platform
