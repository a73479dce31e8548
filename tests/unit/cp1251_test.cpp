#include "util/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace tolvane {
namespace {

// The system's own iconv is the reference for every byte it knows; 0x98 has no character.
std::string IconvCp1251ToUtf8(unsigned char byte) {
  iconv_t converter = iconv_open("UTF-8", "CP1251");
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  const std::size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  return result == static_cast<std::size_t>(-1) ? std::string() : std::string(out, out_at);
}

TEST(Cp1251, EveryByteMatchesTheSystemsConverterAndRoundTrips) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string single(1, static_cast<char>(byte));
    const std::string utf8 = Cp1251ToUtf8(single);
    if (byte != 0x98) {
      EXPECT_EQ(utf8, IconvCp1251ToUtf8(static_cast<unsigned char>(byte))) << byte;
    }
    std::string back;
    EXPECT_TRUE(TryUtf8ToCp1251(utf8, back)) << byte;
    EXPECT_EQ(back, single) << byte;
  }
}

TEST(Cp1251, ConvertsRussianTextBothWays) {
  const std::string cp1251 = "\xd1\xea\xe0\xf7\xe8\xe2\xe0\xfe \xb8\xa8";  // "Скачиваю ёЁ"
  EXPECT_EQ(Cp1251ToUtf8(cp1251), "Скачиваю ёЁ");
  EXPECT_EQ(Utf8ToCp1251("Скачиваю ёЁ"), cp1251);
}

TEST(Cp1251, CharactersOutsideTheCodePageAreNotLostSilently) {
  struct Case {
    std::string utf8;
    std::string lossy;
  };
  const Case cases[] = {
      {"a\xe6\x97\xa5z", "a?z"},      // a CJK character
      {"a\xf0\x9f\x98\x80z", "a?z"},  // outside the BMP
      {"a\xc3\xa9z", "a?z"},          // é: Latin-1, not in 1251
      {"a\xffz", "a?z"},              // not UTF-8 at all
      {"a\xd0", "a?"},                // cut sequence
      {"a\xc0\xafz", "a??z"},         // overlong "/": each bad byte
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_FALSE(TryUtf8ToCp1251(c.utf8, out)) << c.utf8;
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.lossy) << c.utf8;
  }
}

}  // namespace
}  // namespace tolvane
