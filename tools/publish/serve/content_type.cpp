/*
 * Picks a Content-Type from the file's extension and, for text types, adds a UTF-8 charset when
 * the content shows it. The overload taking a stream asks the plain one first, then samples the
 * stream's beginning and tests it sequence by sequence.
 */
#include "publish/serve/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace tolvane::publish {
namespace {

// Extensions are lowered before the search, so entries need lower case and the dot. A size above
// the number of entries would leave an empty pair, which a file without an extension would match.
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

bool IsText(std::string_view type) {
  return type.substr(0, 5) == "text/" || type == "application/json" || type == "image/svg+xml";
}

// True when `bytes` are UTF-8 with at least one character beyond ASCII; a sequence cut by the
// sample's end counts as whole.
bool IsUtf8BeyondAscii(std::string_view bytes) {
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // Bytes 0x80 to 0xC1 and 0xF5 upwards cannot begin a valid sequence; they give 0, which ends
    // the test.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0) return false;
    // For example, "Пр" in Windows-1251 is 0xCF 0xF0: 0xCF asks for one continuation byte, but
    // 0xF0 & 0xC0 is 0xC0, so the text is not UTF-8.
    for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    beyond_ascii = beyond_ascii || length > 1;
    i += length;
  }
  return beyond_ascii;
}

}  // namespace

std::string ContentTypeOf(const std::filesystem::path& file, std::istream& content) {
  std::string type(ContentTypeOf(file));
  if (!IsText(type)) return type;
  std::string sample(kCharsetSample, '\0');
  // This moves the stream and a short file leaves it failed, so a caller sending the content
  // afterwards must clear it and seek back.
  content.read(sample.data(), static_cast<std::streamsize>(sample.size()));
  sample.resize(static_cast<std::size_t>(content.gcount()));
  if (IsUtf8BeyondAscii(sample)) type += "; charset=utf-8";
  return type;
}

std::string_view ContentTypeOf(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto found = std::find_if(kTypes.begin(), kTypes.end(),
                                  [&](const auto& type) { return type.first == extension; });
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

}  // namespace tolvane::publish
