/*
 * Checks how text becomes a boolean and how the game options travel between system/option.ini, the
 * settings table and the options structure. The fixture enters the sandbox and loads a settings
 * file with the backup switch on; a test then writes the game's file, loads it and, in some cases,
 * changes and applies the options. Results are compared with the exact text of both files, so line
 * ends and untouched keys count too.
 */
#include "launcher/game_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "util/errors.h"
#include "util/integer.h"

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
  // In the second case ColorBits=16 loads as 1, RefreshRate=85 as 2 and PartyLooting=3 as 3. The
  // third shows -1 for values that match no choice (24, x and 7), keys found in another letter
  // case, and the defaults of absent switches: low details on, full screen off.
  const Case cases[] = {
      {"", {-1, -1, -1, 0, true, false, true}},  // no file: loot 0, low details on
      {"[Video]\r\nGamePlayViewportX=700\r\nGamePlayViewportY=700\r\nColorBits=16\r\n"
       "RefreshRate=85\r\nIsKeepMinFrameRate=FALSE\r\nStartupFullScreen=1\r\n[Game]\r\n"
       "PartyLooting=3\r\n",
       {1, 1, 2, 3, false, true, true}},
      {"[video]\r\ngameplayviewportx=1024\r\nGamePlayViewportY=1280\r\nColorBits=24\r\n"
       "RefreshRate=x\r\n[Game]\r\nPartyLooting=7\r\n",
       {4, -1, -1, -1, true, false, true}},
  };
  for (const Case& c : cases) {
    // Removing the folder gives the case with empty text a run without the file, and keeps one
    // case from reading the file of another.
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

TEST_F(GameOptionsFile, ApplyWithoutTheGamesFileWritesNothing) {
  GameOptions options = Load();
  options.backup = false;
  ApplyGameOptions(options, settings_);
  EXPECT_FALSE(std::filesystem::exists(Path("system/option.ini")));
  // The cleared backup flag reaches neither the table nor its file: a missing game file ends the
  // whole apply, not just its own part.
  EXPECT_EQ(settings_[siCreateBackup], "1");
  EXPECT_EQ(ReadFile("_settings.ini"), "[main]\r\nCreateBackup=1\r\n");
}

TEST_F(GameOptionsFile, ARefusedWriteStopsAtThatKey) {
  WriteFile("system/option.ini", "[Video]\r\n");
  // The owner may still read, so Load works and the failure comes from the write.
  std::filesystem::permissions(Path("system/option.ini"), std::filesystem::perms::owner_read);
  GameOptions options = Load();
  EXPECT_THROW(ApplyGameOptions(options, settings_), EIniFileException);
  EXPECT_EQ(ReadFile("system/option.ini"), "[Video]\r\n");
}

}  // namespace
}  // namespace tolvane
