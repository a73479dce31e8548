#include <windows.h>
// io.h after windows.h, like the other system headers here.
#include <io.h>

#include <iostream>

#include "platform/terminal.h"

namespace tolvane::platform {

bool PrepareTerminal(std::FILE* stream) {
  const int descriptor = ::_fileno(stream);
  if (!::_isatty(descriptor)) return false;
  HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  DWORD mode = 0;
  if (::GetConsoleMode(console, &mode)) {
    ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  ::SetConsoleOutputCP(CP_UTF8);
  return true;
}

// Its C library buffers a stream set to line buffering fully; each print is written at once instead
// (the tools print a line in one call).
void PassOnEachLine(std::FILE* stream) { std::setvbuf(stream, nullptr, _IONBF, 0); }

std::string ReadHiddenLine(const char* prompt) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  // Fails when input is a pipe or a file; the line is then read without a prompt or any mode
  // change.
  const bool console = ::GetConsoleMode(input, &saved) != 0;
  if (console) {
    std::fputs(prompt, stderr);
    ::SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  std::string line;
  std::getline(std::cin, line);
  if (console) {
    ::SetConsoleMode(input, saved);
    // The Enter key was not echoed either, so the cursor is moved on here.
    std::fputc('\n', stderr);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace tolvane::platform
