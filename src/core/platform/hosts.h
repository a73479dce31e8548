#pragma once
// Where the system's hosts file lies. Any thread.

#include <optional>
#include <string>

namespace tolvane::platform {

// The folder of the hosts file, without a trailing separator; nothing when the system cannot say.
std::optional<std::string> HostsFolder();

// The name this machine goes by on the network (its host name); nothing when the system cannot
// say.
std::optional<std::string> MachineName();

}  // namespace tolvane::platform
