/*
 * Checks reading and changing of INI text, first in memory and then through files. A document is
 * built from the whole text, lookups return the first match in the first section of the name, and
 * a change edits that same place while the other lines stay byte for byte. The file tests go
 * through the one-call writer and look at the folder as well as the content, so a failed write
 * must leave both as they were.
 */
#include "util/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/sandbox.h"
#include "util/errors.h"

namespace tolvane {
namespace {

TEST(IniDocument, ReadsValuesTheWayTheProfileFunctionsDo) {
  const std::string text =
      "; comment\r\n"
      "top=outside\r\n"
      "[other]\r\n"
      "LinkName=wrong section\r\n"
      "  [ MAIN ]  \r\n"
      "linkname =   Tolvane Interlude  \r\n"
      "LinkName=second occurrence\r\n"
      "Empty=\r\n"
      "Tabs=\tx y\t\n"
      "NoEquals\r\n"
      "Nul=ab" +
      std::string(1, '\0') +
      "cd\r\n"
      "[main]\r\n"
      "Later=never read\r\n";
  // The NUL byte was joined on as a string of its own, because a \0 inside the literal would have
  // ended the text there. A value stops at that byte, so Nul reads as "ab". Later is not found
  // since it stands in a second [main], and blanks around a section name do not matter.
  const IniDocument document(text);
  struct Case {
    std::string section;
    std::string key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"main", "LinkName", "Tolvane Interlude"},
      {"Main", "LINKNAME", "Tolvane Interlude"},
      {"main", "Empty", ""},
      {"main", "Tabs", "x y"},
      {"main", "NoEquals", std::nullopt},
      {"main", "Nul", "ab"},
      {"main", "Later", std::nullopt},
      {"main", "top", std::nullopt},
      {"other", "LinkName", "wrong section"},
      {"missing", "LinkName", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(document.Value(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(document.ReadString("main", "Absent", "fallback"), "fallback");
  // A key with nothing after the equals sign is present, so its empty value wins over the
  // fallback.
  EXPECT_EQ(document.ReadString("main", "Empty", "fallback"), "");
}

TEST(IniDocument, CutsLongValuesTo2047Characters) {
  // 5000 characters go in and the first 2047 come out, without an error.
  const std::string long_value(5000, 'v');
  const IniDocument document("[main]\nUrl=" + long_value + "\n");
  EXPECT_EQ(document.Value("main", "Url"), long_value.substr(0, 2047));
}

TEST(IniDocument, WritesInPlaceAndKeepsEveryOtherLine) {
  struct Case {
    std::string name;
    std::string before;
    std::string key;
    std::string after;
  };
  // A changed line is written anew with the caller's spelling of the key and no blanks, so
  // "installed = 0 " becomes "Installed=1". A new key goes before the blank line that closes a
  // section. Added lines follow the line ends already in the text, LF in the [x] case, and CRLF
  // when the text is empty.
  const Case cases[] = {
      {"replaces the value in place", "[main]\r\nA=1\r\nInstalled=0\r\nB=2\r\n", "Installed",
       "[main]\r\nA=1\r\nInstalled=1\r\nB=2\r\n"},
      {"matches the key without regard to case", "[MAIN]\r\ninstalled = 0 \r\n", "Installed",
       "[MAIN]\r\nInstalled=1\r\n"},
      {"adds a missing key after the section's last line", "[main]\r\nA=1\r\n\r\n[x]\r\nB=2\r\n",
       "Installed", "[main]\r\nA=1\r\nInstalled=1\r\n\r\n[x]\r\nB=2\r\n"},
      {"adds the section when it is missing", "[x]\nB=2\n", "Installed",
       "[x]\nB=2\n[main]\nInstalled=1\n"},
      {"ends an unterminated last line first", "[main]\r\nA=1", "Installed",
       "[main]\r\nA=1\r\nInstalled=1\r\n"},
      {"creates the text of a new file", "", "Installed", "[main]\r\nInstalled=1\r\n"},
      {"changes only the first section of the name", "[main]\nA=1\n[main]\nInstalled=0\n",
       "Installed", "[main]\nA=1\nInstalled=1\n[main]\nInstalled=0\n"},
      {"keeps comments and odd lines", "x\r\n[main]\r\n;c\r\nInstalled=0\r\ny\r\n", "Installed",
       "x\r\n[main]\r\n;c\r\nInstalled=1\r\ny\r\n"},
  };
  for (const Case& c : cases) {
    IniDocument document(c.before);
    document.Set("main", c.key, "1");
    EXPECT_EQ(document.Text(), c.after) << c.name;
    // Reading back proves that the change landed where a lookup finds it; with two [main] sections
    // that is the first.
    EXPECT_EQ(document.Value("main", c.key), "1") << c.name;
  }
}

class IniFileWrites : public testing::Sandbox {};

TEST_F(IniFileWrites, CreatesTheFileAndLeavesNoTemporaryBehind) {
  const std::string path = Path("option.ini").string();
  WriteProfileString(path, "main", "Installed", "1");
  WriteProfileString(path, "video", "Width", "1024");
  EXPECT_EQ(ReadFile("option.ini"), "[main]\r\nInstalled=1\r\n[video]\r\nWidth=1024\r\n");
  // A single directory entry after two writes means that no helper file stayed beside the result.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(IniFileWrites, ARefusedWriteRaisesTheErrorAndKeepsTheFile) {
  WriteFile("readonly.ini", "[main]\nInstalled=0\n");
  // POSIX asks for rights on the folder, not on the file, when a file is replaced by renaming.
  // This case therefore holds only if the file's own permission is respected too.
  std::filesystem::permissions(Path("readonly.ini"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read);
  std::filesystem::create_directory(Path("folder.ini"));
  const std::string cases[] = {
      Path("readonly.ini").string(),
      Path("folder.ini").string(),
      Path("missing/settings.ini").string(),
  };
  for (const std::string& path : cases) {
    try {
      WriteProfileString(path, "main", "Installed", "1");
      ADD_FAILURE() << "no error for " << path;
    } catch (const EIniFileException& error) {
      EXPECT_EQ(error.what(), "Unable to write to " + path);
    }
  }
  EXPECT_EQ(ReadFile("readonly.ini"), "[main]\nInstalled=0\n");
  // The missing parent folder must not be created on the way to the error.
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

}  // namespace
}  // namespace tolvane
