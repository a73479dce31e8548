#pragma once
// Starts a program of the game folder (a client, the patch script, the updater's own update
// script) the way the system always has: from its own folder, without waiting. Main thread, or
// the worker for the update script.

#include <optional>
#include <string>

#include "platform/process.h"

namespace tolvane {

// Makes the program's folder current (EInOutError when it cannot) and starts the program there
// without waiting. The change of directory is process-wide and stays once the program runs; a
// program that could not be started is reported and leaves the current directory as it was.
std::optional<platform::StartFailure> RunProgram(const std::string& path);

}  // namespace tolvane
