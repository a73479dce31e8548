#include "util/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

TEST(Printable, WritesControlBytesAsHexAndLeavesTheRest) {
  struct Case {
    std::string text;
    LineBreaks line_breaks;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.dat", LineBreaks::kEscaped, "plain.dat"},
      {"a\x1B[2Jb", LineBreaks::kEscaped, "a\\x1B[2Jb"},
      {std::string("nul\0x", 5), LineBreaks::kEscaped, "nul\\x00x"},
      {"tab\tdel\x7F", LineBreaks::kEscaped, "tab\\x09del\\x7F"},
      {"one\r\ntwo\n", LineBreaks::kEscaped, "one\\x0D\\x0Atwo\\x0A"},
      {"one\r\ntwo\n", LineBreaks::kKept, "one\\x0D\ntwo\n"},
      {"\xCA\xE0\xF0\xF2\xE0 карта", LineBreaks::kEscaped, "\xCA\xE0\xF0\xF2\xE0 карта"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text, c.line_breaks), c.shown) << c.shown;
}

}  // namespace
}  // namespace tolvane
