#pragma once
// Writes the script that replaces the updater's executable by its new copy ("Update.bat" on
// Windows, its /bin/sh equivalent elsewhere). Worker thread.

#include <string>

namespace tolvane {

// Creates or replaces the script in the current directory; `name` is the updater's plain file
// name. Throws the stream errors when the file cannot be written.
void WriteUpdateScript(const std::string& name);

}  // namespace tolvane
