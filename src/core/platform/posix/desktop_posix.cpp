// The Linux form of the shortcut: a .desktop file in the desktop folder (XDG_DESKTOP_DIR, else
// ~/Desktop), marked executable so that desktops start it without asking.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/desktop.h"
#include "platform/file_handle.h"
#include "platform/posix/spawn_posix.h"
#include "platform/process.h"

namespace tolvane::platform {
namespace {

std::filesystem::path DesktopFolder() {
  if (const char* desktop = std::getenv("XDG_DESKTOP_DIR"); desktop && *desktop) return desktop;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / "Desktop";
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

void CreateDesktopShortcut(const std::string& link_name, const std::string& working_folder,
                           const std::string& description) {
  if (link_name.empty()) return;
  const std::filesystem::path file = DesktopFolder() / (link_name + ".desktop");
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(link_name) +
                            "\nComment=" + EntryValue(description) +
                            "\nExec=" + ExecArgument(OwnExecutablePath()) +
                            "\nPath=" + EntryValue(working_folder) + "\nTerminal=false\n";
  FileHandle out;  // made anew: a link planted under the name is not written through
  if (out.Open(file.string(), FileHandle::Access::kCreate) != 0) return;
  if (out.Write(entry.data(), entry.size()) == static_cast<std::int64_t>(entry.size())) {
    ::chmod(file.c_str(), 0755);
  }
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
  return opener && SpawnDetached({*opener, url});
}

}  // namespace tolvane::platform
