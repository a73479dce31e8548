// The JSON lines of the command-line tools: whatever bytes a text came with, its line parses, and
// says the text's well-formed characters as they were.

#include "cli/json_line.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::cli {
namespace {

TEST(JsonLine, HostileTextsComeOutAsValidJson) {
  const struct {
    const char* what;
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "data/a.pak", R"("data/a.pak")"},
      {"quotes", R"(say "hi")", R"("say \"hi\"")"},
      {"backslash", R"(data\a.pak\)", R"("data\\a.pak\\")"},
      {"line breaks and tab", "a\nb\r\tc", R"("a\nb\r\tc")"},
      {"control characters", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {"nul", std::string("a\0b", 3), R"("a\u0000b")"},
      {"Cyrillic as it is", "Проверяю файл.dat", "\"Проверяю файл.dat\""},
      {"four-byte character", "\xF0\x9F\x8E\xAE", "\"\xF0\x9F\x8E\xAE\""},
      {"lone continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"byte never in UTF-8", "\xFF\xFE", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"Windows-1251 bytes, not converted", "\xCF\xF0\xE8",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"character cut at the end", "ok\xD0", "\"ok\xEF\xBF\xBD\""},
      {"three-byte character cut short", "\xE2\x82x", "\"\xEF\xBF\xBDx\""},
      {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong three bytes", "\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"quote after a bad byte", "\xC3\"", "\"\xEF\xBF\xBD\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.what;
  }
}

// A text without end is cut at a character, never inside one, and says it was cut.
TEST(JsonLine, ALongTextIsCutAtACharacter) {
  const std::string cyrillic = "Ж";  // two bytes: the bound falls inside one of them
  std::string text;
  while (text.size() <= kLongestJsonText) text += "a" + cyrillic;
  const std::string json = JsonString(text);
  EXPECT_LE(json.size(), kLongestJsonText + 2 + 3);
  EXPECT_EQ(json.substr(json.size() - 4), "\xE2\x80\xA6\"");
  EXPECT_EQ(json.find("\xEF\xBF\xBD"), std::string::npos) << "a character was split";
  EXPECT_EQ(JsonString(std::string(kLongestJsonText, 'a')),
            "\"" + std::string(kLongestJsonText, 'a') + "\"");
}

TEST(JsonLine, MembersComeInTheirOrder) {
  EXPECT_EQ(JsonLine()
                .Add("event", "progress")
                .Add("files_done", std::int64_t{3})
                .Add("seconds_left", std::optional<std::int64_t>())
                .Add("bytes", std::optional<std::int64_t>(-1))
                .Text(),
            R"({"event":"progress","files_done":3,"seconds_left":null,"bytes":-1})");
  EXPECT_EQ(JsonLine().Text(), "{}");
}

}  // namespace
}  // namespace tolvane::cli
