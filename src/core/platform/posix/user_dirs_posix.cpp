#include "platform/posix/user_dirs_posix.h"

#include <optional>

namespace tolvane::platform {
namespace {

constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
constexpr std::string_view kHome = "$HOME";

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The folder a line names, "" for the home folder itself; nothing for a line of another kind or
// one whose value is not of the form.
std::optional<std::string> LineFolder(std::string_view line, const std::string& home) {
  SkipBlanks(line);
  if (!line.starts_with(kKey)) return std::nullopt;
  line.remove_prefix(kKey.size());
  SkipBlanks(line);
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  SkipBlanks(line);
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  std::string folder;
  if (line.starts_with(kHome)) {
    line.remove_prefix(kHome.size());
    if (!line.starts_with('/') && !line.starts_with('"')) return std::nullopt;  // $HOMEX
    folder = home;
  } else if (!line.starts_with('/')) {
    return std::nullopt;  // a relative folder means nothing to a desktop
  }
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      closed = true;
      break;
    }
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    folder += line[i];
  }
  if (!closed) return std::nullopt;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == home ? std::string() : folder;
}

}  // namespace

UserDirsDesktop ReadUserDirsDesktop(std::string_view text, const std::string& home) {
  UserDirsDesktop desktop;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::optional<std::string> folder = LineFolder(line, home);
    if (!folder) continue;
    desktop = folder->empty() ? UserDirsDesktop{UserDirsDesktop::Kind::kOff}
                              : UserDirsDesktop{UserDirsDesktop::Kind::kFolder, *folder};
  }
  return desktop;
}

}  // namespace tolvane::platform
