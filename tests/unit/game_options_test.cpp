#include "launcher/game_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/sandbox.h"
#include "util/cp1251.h"
#include "util/errors.h"
#include "util/integer.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

TEST(StrToBool, TakesTrueFalseInAnyCaseAndNumbers) {
  struct Case {
    std::string text;
    bool value;
  };
  // A number is true when it is not zero: -7 gives true, while $0, a hexadecimal zero, gives
  // false.
  const Case cases[] = {{"true", true}, {"TRUE", true}, {"False", false}, {"1", true},
                        {"-7", true},   {"0", false},   {"$0", false}};
  for (const Case& c : cases) EXPECT_EQ(StrToBool(c.text), c.value) << c.text;
  for (const std::string text : {"", "yes", "tru", " true"}) {
    try {
      StrToBool(text);
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.what(), "'" + text + "' is not a valid boolean value");
    }
  }
}

class GameOptionsFile : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    EnterSandbox();
    // LoadSettings is given no path, so the sandbox has to be the current folder before this
    // point.
    WriteFile("_settings.ini", "[main]\r\nCreateBackup=1\r\n");
    ASSERT_TRUE(LoadSettings(settings_));
  }
  GameOptions Load() {
    GameOptions options;
    LoadGameOptions(options, settings_);
    return options;
  }
  SettingsTable settings_;
};

TEST_F(GameOptionsFile, LoadsTheControlsAsTheFileHasThem) {
  struct Case {
    std::string file;
    GameOptions expected;
  };
  const Case cases[] = {
      // No file: the game's own defaults, 1024x768, 32 Bit, 60 Hz, loot 0, low details on.
      {"", {2, 0, 0, 0, true, false, true}},
      {"[Video]\r\nGamePlayViewportX=700\r\nGamePlayViewportY=700\r\nColorBits=16\r\n"
       "RefreshRate=85\r\nIsKeepMinFrameRate=FALSE\r\nStartupFullScreen=1\r\n[Game]\r\n"
       "PartyLooting=3\r\n",
       {1, 1, 2, 3, false, true, true}},
      {"[video]\r\ngameplayviewportx=1024\r\nGamePlayViewportY=1280\r\nColorBits=24\r\n"
       "RefreshRate=x\r\n[Game]\r\nPartyLooting=7\r\n",
       {4, -1, -1, -1, true, false, true}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Path("system"));
    if (!c.file.empty()) WriteFile("system/option.ini", c.file);
    const GameOptions options = Load();
    EXPECT_EQ(options.resolution, c.expected.resolution) << c.file;
    EXPECT_EQ(options.color_depth, c.expected.color_depth) << c.file;
    EXPECT_EQ(options.refresh_rate, c.expected.refresh_rate) << c.file;
    EXPECT_EQ(options.loot, c.expected.loot) << c.file;
    EXPECT_EQ(options.low_details, c.expected.low_details) << c.file;
    EXPECT_EQ(options.full_screen, c.expected.full_screen) << c.file;
    EXPECT_EQ(options.backup, c.expected.backup) << c.file;
  }
}

TEST_F(GameOptionsFile, ASwitchThatIsNoBooleanStopsTheLoadingThere) {
  WriteFile("system/option.ini",
            "[Video]\r\nColorBits=32\r\nIsKeepMinFrameRate=\r\n[Game]\r\nPartyLooting=2\r\n");
  GameOptions options;
  try {
    LoadGameOptions(options, settings_);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'' is not a valid boolean value");
  }
  EXPECT_EQ(options.color_depth, 0);  // set before the error
  EXPECT_EQ(options.loot, -1);        // after it: as created
  EXPECT_FALSE(options.backup);
}

TEST_F(GameOptionsFile, ApplyWritesInPlaceAndKeepsWhatItDoesNotOwn) {
  WriteFile("system/option.ini",
            "; the game's file\r\n[Video]\r\nGamePlayViewportX=700\r\nGamePlayViewportY=700\r\n"
            "ColorBits=24\r\nOther=keep\r\n[Game]\r\nPartyLooting=7\r\n");
  // The 700 by 700 viewport loads as choice 1, which is written back as 800 and 600. ColorBits=24
  // and PartyLooting=7 load as -1, and nothing is written for -1, so the game's own values
  // survive.
  GameOptions options = Load();
  options.backup = false;
  ApplyGameOptions(options, settings_);
  EXPECT_EQ(ReadFile("system/option.ini"),
            "; the game's file\r\n[Video]\r\nGamePlayViewportX=800\r\nGamePlayViewportY=600\r\n"
            "ColorBits=24\r\nOther=keep\r\nIsKeepMinFrameRate=true\r\nStartupFullScreen=false\r\n"
            "[Game]\r\nPartyLooting=7\r\n");
  EXPECT_EQ(settings_[siCreateBackup], "0");
  EXPECT_EQ(ReadFile("_settings.ini"), "[main]\r\nCreateBackup=0\r\n");
}

// Before the game first ran there is no option file, nor perhaps its folder: apply makes both with
// the player's choice.
TEST_F(GameOptionsFile, ApplyWithoutTheGamesFileMakesItWithTheChoice) {
  GameOptions options = Load();
  options.resolution = 4;
  options.full_screen = true;
  options.backup = false;
  EXPECT_FALSE(ApplyGameOptions(options, settings_));
  EXPECT_EQ(ReadFile("system/option.ini"),
            "[Video]\r\nGamePlayViewportX=1280\r\nGamePlayViewportY=1024\r\nColorBits=32\r\n"
            "RefreshRate=60\r\nIsKeepMinFrameRate=true\r\nStartupFullScreen=true\r\n"
            "[Game]\r\nPartyLooting=0\r\n");
  EXPECT_EQ(settings_[siCreateBackup], "0");
  const GameOptions again = Load();
  EXPECT_EQ(again.resolution, 4);
  EXPECT_TRUE(again.full_screen);
}

// A file that may not be written, or a file where its folder should be: the player reads which
// file and why, and nothing changes, the backup switch included.
TEST_F(GameOptionsFile, AFileThatCannotBeWrittenSaysWhichAndWhyAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* why;
  };
  const Case cases[] = {
      {"read-only",
       [this] {
         WriteFile("system/option.ini", "[Video]\r\n");
         std::filesystem::permissions(Path("system/option.ini"),
                                      std::filesystem::perms::owner_read);
       },
       "файл только для чтения"},
      {"a file named system", [this] { WriteFile("system", "not a folder"); },
       "не удалось создать папку «"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Path("system"));
    c.prepare();
    GameOptions options = Load();
    options.backup = false;
    const auto why = ApplyGameOptions(options, settings_);
    ASSERT_TRUE(why) << c.name;
    const std::string file = Cp1251ToUtf8(LocalNameToCp1251(GameOptionsPath()));
    EXPECT_EQ(
        Cp1251ToUtf8(*why).find("Не удалось сохранить настройки игры в «" + file + "»: " + c.why),
        0u)
        << Cp1251ToUtf8(*why);
    EXPECT_EQ(settings_[siCreateBackup], "1") << c.name;
    EXPECT_EQ(ReadFile("_settings.ini"), "[main]\r\nCreateBackup=1\r\n") << c.name;
    if (std::filesystem::is_directory(Path("system"))) {
      std::filesystem::permissions(Path("system/option.ini"), std::filesystem::perms::owner_all);
      EXPECT_EQ(ReadFile("system/option.ini"), "[Video]\r\n") << c.name;
    }
  }
}

}  // namespace
}  // namespace tolvane
