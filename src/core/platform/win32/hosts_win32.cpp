/*
 * Finds the folder of the system's hosts file and this machine's DNS host name, each empty when
 * Windows gives no answer.
 */
#include <windows.h>

#include "platform/hosts.h"

namespace tolvane::platform {

std::optional<std::string> HostsFolder() {
  char windows[MAX_PATH] = {};
  const UINT length = ::GetWindowsDirectoryA(windows, MAX_PATH);
  // A path that does not fit is answered with the size it needs.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::string(windows, length) + "\\system32\\drivers\\etc";
}

std::optional<std::string> MachineName() {
  char name[256] = {};
  DWORD length = sizeof name;
  if (!::GetComputerNameExA(ComputerNameDnsHostname, name, &length)) return std::nullopt;
  return std::string(name, length);
}

}  // namespace tolvane::platform
