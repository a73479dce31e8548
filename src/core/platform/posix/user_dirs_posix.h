#pragma once
// The desktop folder as the desktops find it: XDG_DESKTOP_DIR in the user's user-dirs.dirs, read
// as xdg-user-dirs and GLib read it. Not a facility of its own: only the posix/ files (and their
// tests) include it.

#include <string>
#include <string_view>

namespace tolvane::platform {

struct UserDirsDesktop {
  enum class Kind {
    kUnset,   // no usable XDG_DESKTOP_DIR line: the desktop is ~/Desktop
    kOff,     // the line names the home folder itself: the user has no desktop folder
    kFolder,  // `folder`, absolute, without a trailing separator
  };
  Kind kind = Kind::kUnset;
  std::string folder = {};
};

// XDG_DESKTOP_DIR of the text of a user-dirs.dirs file: lines `XDG_DESKTOP_DIR="$HOME/Рабочий
// стол"` or `XDG_DESKTOP_DIR="/abs/path"`, the value in double quotes, "$HOME" only at its start,
// a backslash taking the next character as it is; blanks before the name and around "=" are
// allowed; any other line (comments among them) is passed over, and so is a relative value; the
// last usable line counts, as when the shell reads the file. `home` is without a trailing
// separator.
UserDirsDesktop ReadUserDirsDesktop(std::string_view text, const std::string& home);

}  // namespace tolvane::platform
