/*
 * Checks the conversion of decimal and hexadecimal text to signed 32-bit and 64-bit numbers. The
 * parsing functions answer nullopt for text that is malformed or out of range, and the StrTo
 * functions turn the same refusals into an exception. The tables sit on both sides of each limit,
 * so wrapping around instead of refusing would show.
 */
#include "util/integer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/errors.h"

namespace tolvane {
namespace {

struct IntegerCase {
  std::string text;
  std::optional<std::int32_t> expected;
};

TEST(ParseInteger, ReadsTheWholeTextAsASigned32BitNumber) {
  // Leading blanks are skipped, but a tab in front or a blank behind is refused. A sign comes
  // before the hexadecimal prefix, not after it. $80000000 is out of range and does not wrap to
  // the lowest number. The NUL case gives its length so that the second byte is kept and makes the
  // text invalid.
  const IntegerCase cases[] = {
      {"57", 57},
      {"   57", 57},
      {"-5", -5},
      {"+5", 5},
      {"007", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"0x1f", 31},
      {"0X10", 16},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$7FFFFFFF", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"57 ", std::nullopt},
      {"5a", std::nullopt},
      {"\t57", std::nullopt},
      {"+", std::nullopt},
      {"--5", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"0x-5", std::nullopt},
      {"$G", std::nullopt},
      {"1.5", std::nullopt},
      {std::string("5\0", 2), std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.expected) << "text: '" << c.text << "'";
  }
}

// Sizes of files past 2 GiB: the same syntax, up to the signed 64-bit limits.
TEST(ParseInteger64, ReadsSizesPast2GiBUpToTheSigned64BitLimits) {
  // 18446744073709551616 and $10000000000000000 are both 2 to the power of 64, which would wrap to
  // 0 in 64 bits, so overflow has to be noticed while the digits are read.
  const struct {
    std::string text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"3221225472", 3221225472},
      {" -2147483649", -2147483649},
      {"$100000000", 4294967296},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0x7FFFFFFFFFFFFFFF", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"$10000000000000000", std::nullopt},
      {"3 GiB", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseInteger64(c.text), c.expected) << "text: '" << c.text << "'";
  }
  EXPECT_EQ(StrToInt64("4294967296"), 4294967296);
  EXPECT_THROW(StrToInt64("4 GiB"), EConvertError);
}

TEST(StrToInt, RaisesTheConversionErrorWithTheText) {
  EXPECT_EQ(StrToInt(" 12"), 12);
  try {
    // The message quotes the text in full, not just the character that stopped the parsing.
    StrToInt("12x");
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'12x' is not a valid integer value");
  }
}

}  // namespace
}  // namespace tolvane
