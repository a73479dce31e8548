#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "platform/terminal.h"

namespace tolvane::platform {

// A POSIX terminal takes UTF-8 and the escapes as it is.
bool PrepareTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

void PassOnEachLine(std::FILE* stream) { std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ); }

std::string ReadHiddenLine(const char* prompt) {
  termios saved{};
  // Fails for a pipe or a file, which then gets neither a prompt nor a mode change.
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::fputs(prompt, stderr);
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace tolvane::platform
