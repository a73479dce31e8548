#pragma once
// The command-line tools' output stream. Main thread only.

#include <cstdio>

namespace tolvane::platform {

// True when `stream` shows on a terminal. A terminal is then set up for what the tools print on
// it: UTF-8 text and the cursor movements that redraw their progress lines in place.
bool PrepareTerminal(std::FILE* stream);

}  // namespace tolvane::platform
