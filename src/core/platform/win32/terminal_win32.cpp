#include <windows.h>
// io.h after windows.h, like the other system headers here.
#include <io.h>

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

}  // namespace tolvane::platform
