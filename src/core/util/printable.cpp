/*
 * Copies text byte by byte, writing control bytes as four-character hex escapes.
 */
#include "util/printable.h"

#include <cstdio>

namespace tolvane {

std::string Printable(std::string_view text, LineBreaks line_breaks) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, 0xC0 would be negative, hence below 0x20 and escaped.
    const auto byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7F;
    if (!control || (c == '\n' && line_breaks == LineBreaks::kKept)) {
      shown += c;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  return shown;
}

}  // namespace tolvane
