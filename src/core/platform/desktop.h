#pragma once
// The desktop shortcut the launcher makes on its first start. Main thread.

#include <string>

namespace tolvane::platform {

// Puts a shortcut named `link_name` on the user's desktop that starts this program with
// `working_folder` as its current directory and carries `description`. Failures of the system's
// calls pass unnoticed: no shortcut appears then.
void CreateDesktopShortcut(const std::string& link_name, const std::string& working_folder,
                           const std::string& description);

}  // namespace tolvane::platform
