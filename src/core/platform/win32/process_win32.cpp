#include <windows.h>

#include <string>

#include "platform/process.h"

namespace tolvane::platform {

std::string OwnExecutablePath() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

void StartProgram(const std::string& path, const std::string& folder) {
  // A folder never names a loaded module, so this guard does not stop a start; it is kept because
  // the launcher has always asked before starting.
  if (::GetModuleHandleA(folder.c_str()) != nullptr) return;
  ::WinExec(path.c_str(), SW_RESTORE);
}

}  // namespace tolvane::platform
