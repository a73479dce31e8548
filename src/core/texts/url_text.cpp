#include "texts/url_text.h"

#include <string_view>

#include "util/cp1251.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes the escapes stand for. An escaped control byte stays escaped: decoded, it would break
// the sentence's line or hide what follows it.
std::string PercentDecoded(std::string_view url) {
  std::string bytes;
  bytes.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    const int high = url[i] == '%' && i + 2 < url.size() ? HexValue(url[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(url[i + 2]) : -1;
    const int byte = high * 16 + low;
    if (low < 0 || byte < 0x20 || byte == 0x7F) {
      bytes += url[i];
      continue;
    }
    bytes += static_cast<char>(byte);
    i += 2;
  }
  return bytes;
}

}  // namespace

std::string UrlTextUtf8(const std::string& url) {
  const std::string bytes = PercentDecoded(WithoutCredentials(url));
  return IsUtf8(bytes) ? bytes : Cp1251ToUtf8(bytes);
}

std::string UrlText(const std::string& url) {
  const std::string bytes = PercentDecoded(WithoutCredentials(url));
  return IsUtf8(bytes) ? Utf8ToCp1251(bytes) : bytes;
}

}  // namespace tolvane
