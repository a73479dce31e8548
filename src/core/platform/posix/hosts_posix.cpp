#include "platform/hosts.h"

namespace tolvane::platform {

std::optional<std::string> HostsFolder() { return "/etc"; }

}  // namespace tolvane::platform
