#pragma once
// Starting the game folder's programs from the launcher (a client, the updater's update script,
// the patch script), with the sentence a player reads when one cannot start. Main thread.

#include <optional>
#include <string>

namespace tolvane {

// Why the program at `path` (BaseDir and a setting's LocalName) cannot start, checked without
// starting it: a sentence in Windows-1251 that names `what` (one of launcher_texts' program
// kinds), the file and the cause.
std::optional<std::string> WhyNotStartable(const std::string& path, const char* what);

// Starts the program in its own folder (RunProgram); the sentence, as above, when it did not
// start: nothing started then, and the current directory is as it was.
std::optional<std::string> StartGameProgram(const std::string& path, const char* what);

}  // namespace tolvane
