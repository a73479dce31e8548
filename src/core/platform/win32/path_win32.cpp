/*
 * Path helpers for Windows: finding where the folder part of a path ends, and converting names
 * between the wide form and the ANSI code page. Each conversion calls its Win32 function twice,
 * first without a buffer to learn the length, then to fill a string of that size.
 */
#include <windows.h>

#include <string>

#include "platform/path.h"

namespace tolvane::platform {

const bool kUtf8FileNames = false;
const char kPathSeparator = '\\';

std::string WithNativeSeparators(std::string_view path) { return std::string(path); }

// The last separator counts as part of the folder: "C:\game\a.txt" gives 8, "C:a.txt" gives 2 and
// a bare name 0.
std::size_t FolderPartLength(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? 0 : last + 1;
}

// The standard library's own narrow conversion on this platform knows ASCII only.
std::string ToPlatformName(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  const int size = static_cast<int>(wide.size());
  // The size is passed explicitly, so the length counts no terminating null.
  const int length =
      ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string name(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, name.data(), length, nullptr, nullptr);
  return name;
}

std::filesystem::path FromPlatformName(std::string_view name) {
  const int size = static_cast<int>(name.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
  return wide;
}

}  // namespace tolvane::platform
