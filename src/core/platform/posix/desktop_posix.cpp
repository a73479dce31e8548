// The Linux form of the shortcut: a .desktop file in the desktop folder that the user's desktop
// shows (XDG_DESKTOP_DIR, as user-dirs.dirs names it), with the launcher's icon beside the user's
// other icons, executable and trusted so that desktops start it without asking.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/desktop.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/posix/spawn_posix.h"
#include "platform/posix/user_dirs_posix.h"
#include "platform/process.h"

namespace tolvane::platform {
namespace {

// An absolute folder from the environment, else `fallback`.
std::string FolderSetting(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value == '/' ? std::string(value) : fallback;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  std::string folder = home != nullptr ? home : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// At most a few KiB are a user-dirs file; one that cannot be read is one that is not there.
std::string ReadSmallFile(const std::string& path) {
  FileHandle file;
  std::string text;
  if (file.Open(path, FileHandle::Access::kRead) != 0) return text;
  char buffer[4096];
  for (std::int64_t n; text.size() < 64 * 1024 && (n = file.Read(buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The desktop folder, or why there is none.
std::optional<ShortcutFailure> FindDesktop(std::string& folder) {
  using Cause = ShortcutFailure::Cause;
  folder = FolderSetting("XDG_DESKTOP_DIR", "");
  if (!folder.empty()) return std::nullopt;
  const std::string home = HomeFolder();
  const std::string user_dirs =
      FolderSetting("XDG_CONFIG_HOME", home + "/.config") + "/user-dirs.dirs";
  const UserDirsDesktop desktop = ReadUserDirsDesktop(ReadSmallFile(user_dirs), home);
  switch (desktop.kind) {
    case UserDirsDesktop::Kind::kOff:
      return ShortcutFailure{Cause::kDesktopOff, user_dirs};
    case UserDirsDesktop::Kind::kFolder:
      folder = desktop.folder;
      return std::nullopt;
    case UserDirsDesktop::Kind::kUnset:
      folder = home + "/Desktop";
      return std::nullopt;
  }
  return std::nullopt;
}

// Writes `content` into a file made anew (a link planted under the name is not written through);
// 0 or the system's error code.
int WriteNewFile(const std::string& path, std::string_view content) {
  FileHandle out;
  if (const int error = out.Open(path, FileHandle::Access::kCreate); error != 0) return error;
  if (out.Write(content.data(), content.size()) != static_cast<std::int64_t>(content.size())) {
    return LastErrorCode();
  }
  return 0;
}

// The icon where the user's icon theme keeps it ($XDG_DATA_HOME/icons): a launcher run from a game
// folder has no installed icon of its own, and the game folder may move.
std::optional<ShortcutFailure> WriteIcon(const Shortcut& shortcut, std::string& icon_path) {
  const std::string folder = FolderSetting("XDG_DATA_HOME", HomeFolder() + "/.local/share") +
                             "/icons/hicolor/scalable/apps";
  icon_path = folder + "/" + shortcut.icon_name;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (!DirectoryExists(folder)) {
    return ShortcutFailure{ShortcutFailure::Cause::kNotWritten, folder, made.value()};
  }
  if (const int error = WriteNewFile(icon_path, shortcut.icon); error != 0) {
    return ShortcutFailure{ShortcutFailure::Cause::kNotWritten, icon_path, error};
  }
  return std::nullopt;
}

// Values of a desktop entry escape backslashes and line ends; Exec needs its own quoting.
std::string EntryValue(const std::string& text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '\n')
      value += "\\n";
    else if (c != '\r')
      value += c;
  }
  return value;
}

std::string ExecArgument(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::optional<ShortcutFailure> CreateDesktopShortcut(const Shortcut& shortcut) {
  using Cause = ShortcutFailure::Cause;
  std::string desktop;
  if (auto off = FindDesktop(desktop)) return off;
  if (!DirectoryExists(desktop)) return ShortcutFailure{Cause::kNoFolder, desktop};
  std::string icon;
  if (auto failure = WriteIcon(shortcut, icon)) return failure;
  const std::string file = desktop + "/" + shortcut.name + ".desktop";
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(shortcut.name) +
                            "\nComment=" + EntryValue(shortcut.description) +
                            "\nExec=" + ExecArgument(OwnExecutablePath()) +
                            "\nPath=" + EntryValue(shortcut.working_folder) +
                            "\nIcon=" + EntryValue(icon) + "\nTerminal=false\n";
  if (const int error = WriteNewFile(file, entry); error != 0) {
    return ShortcutFailure{Cause::kNotWritten, file, error};
  }
  if (::chmod(file.c_str(), 0755) != 0) return ShortcutFailure{Cause::kNotWritten, file, errno};
  // GNOME's desktop starts an entry only once it is trusted; without gio there is no such desktop
  // to ask, and a desktop that does not take the mark starts the executable entry all the same.
  if (const auto gio = FindInSearchPath("gio")) {
    SpawnDetached({*gio, "set", file, "metadata::trusted", "true"});
  }
  return std::nullopt;
}

std::string UserStateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    return std::string(state) + "/tolvane";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::string(home) + "/.local/state/tolvane";
}

bool OpenInBrowser(const std::string& url) {
  if (!IsWebAddress(url)) return false;
  const std::optional<std::string> opener = FindInSearchPath("xdg-open");
  return opener && SpawnDetached({*opener, url}) == 0;
}

}  // namespace tolvane::platform
