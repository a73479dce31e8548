#pragma once
// The user's desktop: the shortcut the launcher makes on its first start and the browser it opens
// links in (main thread), and the folder for the program's state such as its logs (any thread).

#include <cctype>
#include <string>
#include <string_view>

namespace tolvane::platform {

// Puts a shortcut named `link_name` on the user's desktop that starts this program with
// `working_folder` as its current directory and carries `description`. Failures of the system's
// calls pass unnoticed: no shortcut appears then.
void CreateDesktopShortcut(const std::string& link_name, const std::string& working_folder,
                           const std::string& description);

// Opens an http or https `url` in the user's default browser (xdg-open, the shell's "open"),
// without waiting: the URL is one argument, never read by a shell. False when nothing could be
// started, or for any other scheme (a page must not make the launcher start a handler of its
// choice).
bool OpenInBrowser(const std::string& url);

// True for an absolute http or https address, in any case.
inline bool IsWebAddress(std::string_view url) {
  const auto starts = [url](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

// The folder for the program's own state of this user, without a trailing separator:
// $XDG_STATE_HOME/tolvane (by default ~/.local/state/tolvane), %LOCALAPPDATA%\Tolvane. It may not
// exist yet; empty when the system names no such place.
std::string UserStateFolder();

}  // namespace tolvane::platform
