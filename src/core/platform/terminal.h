#pragma once
// The command-line tools' output stream. Main thread only.

#include <cstdio>
#include <string>

namespace tolvane::platform {

// True when `stream` shows on a terminal. A terminal is then set up for what the tools print on
// it: UTF-8 text and the cursor movements that redraw their progress lines in place.
bool PrepareTerminal(std::FILE* stream);

// Each line printed on `stream` goes out as soon as its line break is printed, also into a pipe or
// a file, so that a script or a log reader sees the progress as it comes; before any output.
void PassOnEachLine(std::FILE* stream);

// A line typed on the terminal without showing it (a password), after `prompt` on standard error;
// from standard input as it comes when that is no terminal. Its line end is dropped.
std::string ReadHiddenLine(const char* prompt);

}  // namespace tolvane::platform
