#include "util/local_path.h"

#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "util/cp1251.h"
#include "util/misc.h"

namespace tolvane {

std::string LocalName(std::string_view manifest_path) {
  if (!platform::kUtf8FileNames) return std::string(manifest_path);
  return platform::WithNativeSeparators(Cp1251ToUtf8(manifest_path));
}

std::string LocalNameToCp1251(std::string_view local_name) {
  if (!platform::kUtf8FileNames) return std::string(local_name);
  return Utf8ToCp1251(local_name);
}

// Works on bytes, so the URL keeps the encoding of `path`: 0xC0 becomes %C0. A "%" is encoded too,
// so encoding a path twice changes it again.
std::string PercentEncode(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string url;
  url.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                       c == '~' || c == '/';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kDigits[byte >> 4];
      url += kDigits[byte & 0x0F];
    }
  }
  return url;
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, platform::FolderPartLength(path));
}

std::optional<std::string> LinkOnTheWay(const std::string& base_dir, std::string_view folders) {
  const std::vector<std::string> parts = SplitFields(folders, "\\/");  // the last one first
  std::string walked;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (*part == ".") continue;
    walked += (walked.empty() ? "" : "\\") + *part;
    const std::string local = base_dir + LocalName(walked);
    if (platform::IsLink(local)) return walked;
    if (!platform::DirectoryExists(local)) return std::nullopt;
  }
  return std::nullopt;
}

std::string WithoutCredentials(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t host = scheme + 3;
  const std::size_t path = url.find('/', host);
  const std::size_t at = url.rfind('@', path == std::string::npos ? url.size() : path);
  if (at == std::string::npos || at < host) return url;
  return url.substr(0, host) + url.substr(at + 1);
}

}  // namespace tolvane
