#include "cli/json_line.h"

namespace tolvane::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kCut = "\xE2\x80\xA6";          // "…"

// The length of the well-formed UTF-8 character at `at`, or 0 when there is none; `bad` is then
// how many bytes stand for one U+FFFD (the lead and the continuations that fit it so far).
std::size_t CharacterAt(std::string_view text, std::size_t at, std::size_t& bad) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  bad = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;   // the second byte's range, which rules out overlong forms,
  unsigned char high = 0xBF;  // surrogates and code points past U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    bad = i + 1;
  }
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", c);
    out += code;
  } else {
    out += static_cast<char>(c);
  }
}

// Where a text of `text` is cut: at most kLongestJsonText bytes, never inside a character.
std::size_t CutAt(std::string_view text) {
  if (text.size() <= kLongestJsonText) return text.size();
  std::size_t cut = kLongestJsonText;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back) {
    --cut;
  }
  return cut;
}

}  // namespace

std::string JsonString(std::string_view text) {
  const std::size_t end = CutAt(text);
  const std::string_view kept = text.substr(0, end);
  std::string out = "\"";
  out.reserve(kept.size() + 2);
  for (std::size_t at = 0; at < kept.size();) {
    std::size_t bad = 1;
    const std::size_t length = CharacterAt(kept, at, bad);
    if (length == 0) {
      out += kReplacement;
      at += bad;
    } else if (length == 1) {
      AppendEscaped(out, static_cast<unsigned char>(kept[at]));
      ++at;
    } else {
      out.append(kept.substr(at, length));
      at += length;
    }
  }
  if (end < text.size()) out += kCut;
  return out + "\"";
}

void JsonLine::Key(std::string_view key) {
  if (text_.size() > 1) text_ += ',';
  text_ += '"';
  text_.append(key);
  text_ += "\":";
}

JsonLine& JsonLine::Add(std::string_view key, std::string_view text) {
  Key(key);
  text_ += JsonString(text);
  return *this;
}

JsonLine& JsonLine::Add(std::string_view key, std::int64_t number) {
  Key(key);
  text_ += std::to_string(number);
  return *this;
}

JsonLine& JsonLine::Add(std::string_view key, std::optional<std::int64_t> number) {
  return number ? Add(key, *number) : AddNull(key);
}

JsonLine& JsonLine::AddNull(std::string_view key) {
  Key(key);
  text_ += "null";
  return *this;
}

void JsonLine::WriteTo(std::FILE* out) const {
  const std::string line = Text() + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

}  // namespace tolvane::cli
