#include <unistd.h>

#include "platform/terminal.h"

namespace tolvane::platform {

// A POSIX terminal takes UTF-8 and the escapes as it is.
bool PrepareTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

}  // namespace tolvane::platform
