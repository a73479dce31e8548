/*
 * Turns text into integers and booleans with one parser beneath all the conversions. The 64-bit
 * parser does the reading, the 32-bit one narrows its range, and the throwing forms turn an empty
 * result into EConvertError with the text quoted. StrToBool tries its two words first and then
 * falls back to a 32-bit number.
 */
#include "util/integer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "util/errors.h"

namespace tolvane {
namespace {

int DigitValue(char c, int base) {
  // 99 is above both bases in use, so a character that is no digit fails the last test, as "a"
  // does in base 10.
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int64_t> ParseInteger64(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';

  int base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    at += 1;
  } else if (at + 1 < text.size() && text[at] == '0' &&
             (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  // Refuses a sign or prefix with no digits behind it, such as "-", "$" or "0x".
  if (at == text.size()) return std::nullopt;

  // Accumulated as a magnitude, so that the most negative number fits while its opposite does not.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) return std::nullopt;
    // Tested before multiplying, so the magnitude never overflows. With 922337203685477580 read so
    // far and no minus sign, a 7 still fits the limit of 9223372036854775807 and an 8 is refused.
    if (magnitude >
        (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  // Negated while unsigned, since 2^63 has no positive signed form; it wraps to the bit pattern of
  // the most negative number.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  const std::optional<std::int64_t> value = ParseInteger64(text);
  // Hexadecimal gets no special treatment: "$FFFFFFFF" is 4294967295 and is refused, not read as
  // -1.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::int32_t StrToInt(std::string_view text) {
  if (const auto value = ParseInteger(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int64_t StrToInt64(std::string_view text) {
  if (const auto value = ParseInteger64(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

bool StrToBool(std::string_view text) {
  const auto same = [text](std::string_view word) {
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
             // Only `a`, from the text, is lowered, so the words passed in must be lower case.
             return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
  };
  if (same("true")) return true;
  if (same("false")) return false;
  if (const auto number = ParseInteger(text)) return *number != 0;
  throw EConvertError("'" + std::string(text) + "' is not a valid boolean value");
}

}  // namespace tolvane
