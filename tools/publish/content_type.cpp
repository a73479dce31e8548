/*
 * Maps a file's extension to a content type through a fixed table. The extension is lower-cased
 * and compared whole, and one that is not in the table, or a file without one, gives
 * application/octet-stream.
 */
#include "publish/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace tolvane::publish {
namespace {

// Extensions are written in lower case with their dot, as the lookup compares them. The array size
// must equal the rows: a spare row would hold empty views and match a file without an extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes = {{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".css", "text/css"},
    {".js", "text/javascript"},
    {".json", "application/json"},
    {".txt", "text/plain"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
}};

}  // namespace

std::string_view ContentTypeOf(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto found = std::find_if(kTypes.begin(), kTypes.end(),
                                  [&](const auto& type) { return type.first == extension; });
  // Both results view string literals, so the caller may keep them.
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

}  // namespace tolvane::publish
