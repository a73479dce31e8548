/*
 * Handles names the POSIX way, where bytes need no conversion, yet takes a backslash as a
 * separator too.
 */
#include <algorithm>
#include <string>

#include "platform/path.h"

namespace tolvane::platform {

const bool kUtf8FileNames = true;
const char kPathSeparator = '/';

std::string WithNativeSeparators(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

std::size_t FolderPartLength(std::string_view path) {
  // Either separator counts: "data\maps/a.txt" has its last one at index 9, which gives 10.
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? 0 : last + 1;
}

std::string ToPlatformName(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path FromPlatformName(std::string_view name) { return std::string(name); }

}  // namespace tolvane::platform
