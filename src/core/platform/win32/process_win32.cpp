#include <windows.h>

#include <algorithm>
#include <bitset>
#include <optional>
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

std::optional<StartFailure> CheckStartable(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return StartFailure{missing ? StartFailure::Cause::kMissing : StartFailure::Cause::kRefused,
                        static_cast<int>(error)};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return StartFailure{StartFailure::Cause::kFolder, ERROR_DIRECTORY};
  }
  return std::nullopt;
}

std::optional<StartFailure> StartProgram(const std::string& path, const std::string& folder) {
  if (auto failure = CheckStartable(path)) return failure;
  // A folder never names a loaded module, so this guard does not stop a start; it is kept because
  // the launcher has always asked before starting.
  if (::GetModuleHandleA(folder.c_str()) != nullptr) return std::nullopt;
  // WinExec answers above 31 once the program runs, else an error code (0: out of resources).
  const UINT answer = ::WinExec(path.c_str(), SW_RESTORE);
  if (answer > 31) return std::nullopt;
  return StartFailure{StartFailure::Cause::kRefused,
                      answer == 0 ? ERROR_NOT_ENOUGH_MEMORY : static_cast<int>(answer)};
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
