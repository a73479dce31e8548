#include <windows.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <thread>

#include "platform/process.h"

namespace tolvane::platform {

std::string OwnExecutablePath() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

std::string FindProgramOnSearchPath(const std::string& name) {
  char path[MAX_PATH] = {};
  const DWORD length = ::SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, path, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
}

void StartProgram(const std::string& path, const std::string& folder) {
  // A folder never names a loaded module, so this guard does not stop a start; it is kept because
  // the launcher has always asked before starting.
  if (::GetModuleHandleA(folder.c_str()) != nullptr) return;
  ::WinExec(path.c_str(), SW_RESTORE);
}

unsigned UsableCores() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
  }
  // A process spread over several processor groups has no single mask: count them all.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tolvane::platform
