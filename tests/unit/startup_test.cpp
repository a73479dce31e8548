#include "launcher/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "support/stand_in_script.h"
#include "util/cp1251.h"
#include "util/errors.h"
#include "util/local_path.h"
#include "util/stream.h"

namespace tolvane {
namespace {

TEST(UpdaterVersion, TheAnnouncedTextMustOccurInTheLocalLines) {
  struct Case {
    std::string remote;
    std::string local_file;
    bool current;
  };
  const Case cases[] = {
      {"2.0.3", "2.0.3\r\n", true},
      {"2.0.3\r\n", "2.0.3\r\n", true},
      {"2.0.3\r\n", "2.0.3\n", true},  // the local text is always CR LF
      {"2.0.3", "1.0\r\n2.0.3\r\n", true},
      {"2.0.4", "2.0.3\r\n", false},
      {"", "2.0.3\r\n", false},         // an empty announcement never counts
      {"2.0.3\n", "2.0.3\r\n", false},  // a bare LF never matches the CR LF text
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    std::string line;
    for (const char ch : c.local_file) {
      if (ch == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    EXPECT_EQ(UpdaterIsCurrent(c.remote, LocalVersionText(lines)), c.current) << c.remote;
  }
}

class VersionFile : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    EnterSandbox();
  }
};

TEST_F(VersionFile, LinesEndAtCrLfOrCrLf) {
  WriteFile("version.txt", "1.2\r2.0\n3\r\n\r\nlast");
  EXPECT_EQ(ReadVersionLines(), (std::vector<std::string>{"1.2", "2.0", "3", "", "last"}));
  EXPECT_EQ(Cp1251ToUtf8(VersionLabel(ReadVersionLines())), "Версия: 1.2");
}

TEST_F(VersionFile, AMissingOrEmptyFileIsTheErrorOfTheLabel) {
  try {
    ReadVersionLines();
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"version.txt\". " + testing::NoSuchFileText());
  }
  WriteFile("version.txt", "");
  EXPECT_THROW(VersionLabel(ReadVersionLines()), EListError);
}

// Outside a game folder the player reads which files are missing, in which folder, and what to do.
TEST_F(VersionFile, WhatAFolderLacksOfAGameFolderIsSaidInOneSentence) {
  struct Case {
    bool settings;
    bool version;
    std::string missing;  // empty: nothing
  };
  const Case cases[] = {
      {true, true, ""},
      {false, true, "нет файла _settings.ini."},
      {true, false, "нет файла version.txt."},
      {false, false, "нет файлов _settings.ini и version.txt."},
  };
  const std::string folder = Cp1251ToUtf8(LocalNameToCp1251(Root()));
  for (const Case& c : cases) {
    std::filesystem::remove(Path("_settings.ini"));
    std::filesystem::remove(Path("version.txt"));
    if (c.settings) WriteFile("_settings.ini", "[main]\r\n");
    if (c.version) WriteFile("version.txt", "1.0\r\n");
    const auto missing = MissingGameFiles();
    if (c.missing.empty()) {
      EXPECT_FALSE(missing);
      continue;
    }
    ASSERT_TRUE(missing) << c.missing;
    EXPECT_EQ(Cp1251ToUtf8(*missing),
              "В папке «" + folder + "» " + c.missing +
                  "\nЗапустите лаунчер из папки игры или скопируйте его туда.");
  }
}

// The update script is looked for before version.txt is touched; one that starts finds the
// announced version there.
TEST_F(VersionFile, TheUpdaterUpdateStartsOnlyWithItsScriptAndElseLeavesTheVersion) {
  const testing::StandInScript script = testing::FolderMarkScript("update", "started.txt");
  WriteFile("_settings.ini", "[main]\r\nUpdateBat=" + script.name + "\r\n");
  WriteFile("version.txt", "1.0\r\n");
  SettingsTable settings;
  ASSERT_TRUE(LoadSettings(settings));
  const auto why = StartUpdaterUpdate(settings, "2.0");
  ASSERT_TRUE(why);
  EXPECT_EQ(Cp1251ToUtf8(*why), "Не удалось запустить скрипт обновления апдейтера «" +
                                    Cp1251ToUtf8(LocalNameToCp1251(Path(script.name).string())) +
                                    "»: файл не найден.");
  EXPECT_EQ(WhyUpdaterUpdateCannotStart(settings), why);
  EXPECT_EQ(ReadFile("version.txt"), "1.0\r\n");

  WriteFile(script.name, script.content);
  EXPECT_FALSE(WhyUpdaterUpdateCannotStart(settings));
  EXPECT_FALSE(StartUpdaterUpdate(settings, "2.0"));
  EXPECT_EQ(ReadFile("version.txt"), "2.0\r\n");
  ASSERT_TRUE(testing::WaitForFile(Path("started.txt")));
}

}  // namespace
}  // namespace tolvane
