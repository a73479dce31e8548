#pragma once
// The user's desktop: the shortcut the launcher makes on its first start (main thread), and the
// folder for the program's state such as its logs (any thread).

#include <string>

namespace tolvane::platform {

// Puts a shortcut named `link_name` on the user's desktop that starts this program with
// `working_folder` as its current directory and carries `description`. Failures of the system's
// calls pass unnoticed: no shortcut appears then.
void CreateDesktopShortcut(const std::string& link_name, const std::string& working_folder,
                           const std::string& description);

// The folder for the program's own state of this user, without a trailing separator:
// $XDG_STATE_HOME/tolvane (by default ~/.local/state/tolvane), %LOCALAPPDATA%\Tolvane. It may not
// exist yet; empty when the system names no such place.
std::string UserStateFolder();

}  // namespace tolvane::platform
