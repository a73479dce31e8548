/*
 * Supplies the folder /etc and the machine's host name, or no name when the system call fails.
 */
#include <unistd.h>

#include <array>

#include "platform/hosts.h"

namespace tolvane::platform {

std::optional<std::string> HostsFolder() { return "/etc"; }

std::optional<std::string> MachineName() {
  std::array<char, 256> name{};
  // The last byte stays zero, so the name is always terminated.
  if (::gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
  return std::string(name.data());
}

}  // namespace tolvane::platform
