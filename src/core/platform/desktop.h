#pragma once
// The user's desktop: the shortcut the launcher makes on its first start and the browser it opens
// links in (main thread), and the folder for the program's state such as its logs (any thread).

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::platform {

// The launcher's shortcut: its name on the desktop, the folder it starts the program in, its
// comment, and its icon where a desktop takes an icon file (an SVG, written into the user's icon
// folder under `icon_name`); a Windows shortcut shows the program's own icon.
struct Shortcut {
  std::string name;
  std::string working_folder;
  std::string description;
  std::string icon_name;
  std::string_view icon;
};

// Why no shortcut was made.
struct ShortcutFailure {
  enum class Cause {
    kDesktopOff,  // the user's folders name the home folder as the desktop (`path`: their file)
    kNoFolder,    // the desktop folder `path` is not there (empty: the system names none)
    kNotWritten,  // `path` (the shortcut or its icon) could not be written, `system_code` why
  };
  Cause cause = Cause::kNotWritten;
  std::string path = {};  // the platform's file name
  int system_code = 0;    // errno, GetLastError or an HRESULT; 0: none known
};

// Puts `shortcut` on the user's desktop, starting this program; made anew when it is there. On
// Linux the desktop is XDG_DESKTOP_DIR of the environment, else of the user's user-dirs.dirs
// ($XDG_CONFIG_HOME, by default ~/.config), else ~/Desktop; the entry is executable and marked
// trusted (where gio is there) as desktops require before they start it.
std::optional<ShortcutFailure> CreateDesktopShortcut(const Shortcut& shortcut);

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
