#pragma once
// Starts a program of the game folder (a client, the patch script, the updater's own update
// script) the way the system always has: from its own folder, without waiting. Main thread, or
// the worker for the update script.

#include <string>

namespace tolvane {

// Makes the program's folder current (EInOutError when it cannot) and starts the program there
// without waiting. The change of directory is process-wide and stays.
void RunProgram(const std::string& path);

}  // namespace tolvane
