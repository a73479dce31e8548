#include "util/cp1251.h"

#include <array>
#include <cstdint>

namespace tolvane {
namespace {

// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order. 0x98 has no
// character and maps to U+0098, as Windows maps it, so every byte survives a round trip.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t CodePointOf(unsigned char byte) {
  if (byte < 0x80) return byte;
  // For example, 0xE0 gives 0x0410 + 0x20 = U+0430.
  if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
  return kHighHalf[byte - 0x80];
}

// The result is an int so that -1, for a character without a byte, stays apart from 0xFF.
int ByteOf(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  if (code_point >= 0x0410 && code_point <= 0x044F)
    return static_cast<int>(0xC0 + code_point - 0x0410);
  // The table is in byte order, so the index gives the byte: U+20AC stands at index 8 and becomes
  // 0x88.
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == code_point) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// Three bytes are the longest form written here, since no code point from CodePointOf lies above
// U+2122. One above 0xFFFF would need a fourth byte.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    // U+0410 becomes 0xC0 | 0x10 = 0xD0, then 0x80 | 0x10 = 0x90.
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Decodes one UTF-8 sequence at `at`, advancing it; -1 for a malformed sequence (one byte skipped).
std::int32_t NextCodePoint(std::string_view text, std::size_t& at) {
  // The caller must keep `at` below the size of the text.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int length = 0;
  std::int32_t code_point = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1;
    code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2;
    code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3;
    code_point = lead & 0x07;
  } else {
    return -1;
  }
  // `at` is already past the lead byte and at most the size, so the subtraction cannot wrap.
  if (text.size() - at < static_cast<std::size_t>(length)) return -1;
  for (int i = 0; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    // `at` moves past the continuation bytes only once all have passed, so after a failure the
    // next call starts right behind the lead byte and a good character there is still read.
    if ((next & 0xC0) != 0x80) return -1;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Refuses a character written longer than needed: 0xC0 0x80 decodes to 0, below the 0x80 that
  // two bytes must reach.
  static constexpr std::array<std::int32_t, 4> kSmallest = {0, 0x80, 0x800, 0x10000};
  if (code_point < kSmallest[length] || code_point > 0x10FFFF) return -1;
  at += length;
  return code_point;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
  return out;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (NextCodePoint(text, at) < 0) return false;
  }
  return true;
}

bool TryUtf8ToCp1251(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  bool exact = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::int32_t code_point = NextCodePoint(text, at);
    const int byte = code_point < 0 ? -1 : ByteOf(static_cast<char32_t>(code_point));
    // The loop goes on after a failure because Utf8ToCp1251 ignores the result and needs the whole
    // text.
    exact = exact && byte >= 0;
    out += byte >= 0 ? static_cast<char>(byte) : '?';
  }
  return exact;
}

std::string Utf8ToCp1251(std::string_view text) {
  std::string out;
  TryUtf8ToCp1251(text, out);
  return out;
}

}  // namespace tolvane
