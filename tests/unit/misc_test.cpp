#include "util/misc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "util/errors.h"

namespace tolvane {
namespace {

using Fields = std::vector<std::string>;

TEST(SplitFields, NumbersFieldsFromTheEndAndDropsEmptyOnes) {
  struct Case {
    std::string line;
    Fields expected;
  };
  const Case cases[] = {
      {"a|b||c", {"c", "b", "a"}},
      {"|x|", {"x"}},
      {"", {}},
      {"|||", {}},
      {"whole line", {"whole line"}},
      {"a\\b.dat|d41d8cd98f00b204e9800998ecf8427e|120",
       {"120", "d41d8cd98f00b204e9800998ecf8427e", "a\\b.dat"}},
      {" a | b ", {" b ", " a "}},
      {std::string("a\0|b", 4), {"b", std::string("a\0", 2)}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitFields(c.line, "|"), c.expected) << c.line;
  EXPECT_EQ(SplitFields("a|b;c", "|;"), (Fields{"c", "b", "a"}));
}

TEST(SearchText, FindsTheLeftmostMatchFromStart) {
  struct Case {
    std::size_t start;
    std::string text;
    std::string pattern;
    std::size_t expected;
  };
  const Case cases[] = {
      {1, "abcabc", "abc", 1},
      {2, "abcabc", "abc", 4},
      {4, "abcabc", "abc", 4},
      {5, "abcabc", "abc", 0},
      {1, "abc", "ABC", 0},
      {1, "ab", "abc", 0},
      {1, "", "a", 0},
      {1, "abc", "", 0},
      {1, "xxabc", "abc", 3},
      {1, "abc", "c", 3},
      {3, "abc", "c", 3},
      {4, "abc", "c", 0},
      {1, "aaab", "aab", 2},
      {1, "abxabcab", "abcab", 4},
      {0, "abc", "a", 1},
      {99, "abc", "a", 0},
      {1, "127.0.0.1\tlogin.example", "\tlogin.example", 10},
      {1, "x\xff\x80y", "\xff\x80", 2},
      {1, "acbc", "bc", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchText(c.start, c.text, c.pattern), c.expected)
        << c.start << " '" << c.text << "' '" << c.pattern << "'";
  }
}

TEST(SearchText, AgreesWithAPlainSearchOnEveryStartAndPattern) {
  const std::string text = "abracadabra\xe0\xe1 abracadabra\xe0";
  for (std::size_t begin = 0; begin < text.size(); ++begin) {
    for (std::size_t length = 1; begin + length <= text.size() && length <= 6; ++length) {
      const std::string pattern = text.substr(begin, length);
      for (std::size_t start = 1; start <= text.size() + 1; ++start) {
        const std::size_t plain = text.find(pattern, start - 1);
        const std::size_t expected = plain == std::string::npos ? 0 : plain + 1;
        ASSERT_EQ(SearchText(start, text, pattern), expected) << pattern << " from " << start;
      }
    }
  }
}

TEST(SearchText, NeverReadsPastTheText) {
  // The text sits at the very end of its own allocation, so AddressSanitizer sees any overread.
  for (std::size_t n = 0; n < 8; ++n) {
    const std::unique_ptr<char[]> bytes = std::make_unique<char[]>(n + 1);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = 'a';
    const std::string_view text(bytes.get(), n);
    EXPECT_EQ(SearchText(1, text, "ab"), 0u);
    EXPECT_EQ(SearchText(1, text, "b"), 0u);
  }
}

TEST(ReplaceAll, ReplacesLeftToRightWithoutRescanning) {
  struct Case {
    std::string source;
    std::string pattern;
    std::string replacement;
    std::string expected;
  };
  const Case cases[] = {
      {"system\\l2.exe", "\\", "/", "system/l2.exe"},
      {"a\\b\\c\\", "\\", "/", "a/b/c/"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "", "x", "abc"},
      {"abc", "z", "x", "abc"},
      {"", "a", "b", ""},
      {"abcabc", "abc", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(c.source, c.pattern, c.replacement), c.expected) << c.source;
  }
}

}  // namespace
}  // namespace tolvane
