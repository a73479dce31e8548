#include "settings/settings_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path.h"
#include "support/sandbox.h"
#include "util/errors.h"

namespace tolvane {
namespace {

class SettingsTableTest : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    EnterSandbox();
  }

  static std::vector<std::string> Entries(const SettingsTable& table) {
    std::vector<std::string> entries;
    for (int i = 0; i < table.Count(); ++i) entries.push_back(table[i]);
    return entries;
  }
};

TEST_F(SettingsTableTest, MissingKeysTakeTheirDefaults) {
  WriteFile("_settings.ini", "[main]\r\n");
  SettingsTable table;
  ASSERT_TRUE(LoadSettings(table));
  const std::vector<std::string> expected = {Root() + platform::kPathSeparator,
                                             "",
                                             "",
                                             "Tolvane",
                                             "0",
                                             "0",
                                             "0",
                                             "system\\l2.exe",
                                             "system_vastel\\l2.exe",
                                             "update.bat",
                                             "patch.bat",
                                             ""};
  EXPECT_EQ(Entries(table), expected);
}

TEST_F(SettingsTableTest, ReadsEveryKeyInTableOrder) {
  WriteFile("_settings.ini",
            "[MAIN]\r\n"
            "patchurl=http://127.0.0.1/full.rar\r\n"
            "NewsUrl = http://127.0.0.1/news \r\n"
            "UpdatesUrl=http://127.0.0.1/upd/\r\n"
            "LinkName=Interlude\r\n"
            "Installed=\r\n"
            "CreateBackup=1\r\n"
            "AtRevision=x5\r\n"
            "RunCustom=a\\b.exe\r\n"
            "RunCustom2=c\\d.exe\r\n"
            "UpdateBat=u.bat\r\n"
            "PatchBat=p.bat\r\n");
  SettingsTable table;
  ASSERT_TRUE(LoadSettings(table));
  const std::vector<std::string> expected = {Root() + platform::kPathSeparator,
                                             "http://127.0.0.1/news",
                                             "http://127.0.0.1/upd/",
                                             "Interlude",
                                             "",  // present and empty: no default
                                             "1",
                                             "x5",  // kept as text; converted where it is used
                                             "a\\b.exe",
                                             "c\\d.exe",
                                             "u.bat",
                                             "p.bat",
                                             "http://127.0.0.1/full.rar"};
  EXPECT_EQ(Entries(table), expected);
}

TEST_F(SettingsTableTest, WithoutTheFileOnlyBaseDirIsThere) {
  SettingsTable table;
  EXPECT_FALSE(LoadSettings(table));
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table[siBaseDir], Root() + platform::kPathSeparator);
  for (const int index : {1, 11, 12, -1}) {
    try {
      (void)table[index];
      ADD_FAILURE() << "no error for " << index;
    } catch (const EListError& error) {
      EXPECT_EQ(error.what(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST_F(SettingsTableTest, AStoredRevisionReachesTheFileButNotTheTable) {
  WriteFile("_settings.ini", "[main]\r\nLinkName=T\r\nAtRevision=5\r\nPatchBat=p.bat\r\n");
  SettingsTable table;
  ASSERT_TRUE(LoadSettings(table));
  StoreRevision(table, "12");
  WriteSetting(table, "Installed", "1");
  EXPECT_EQ(table[siAtRevision], "5");
  EXPECT_EQ(table[siInstalled], "0");
  EXPECT_EQ(ReadFile("_settings.ini"),
            "[main]\r\nLinkName=T\r\nAtRevision=12\r\nPatchBat=p.bat\r\nInstalled=1\r\n");
  SettingsTable reloaded;
  ASSERT_TRUE(LoadSettings(reloaded));
  EXPECT_EQ(reloaded[siAtRevision], "12");
}

TEST_F(SettingsTableTest, WritesGoToBaseDirEvenAfterTheCurrentDirectoryChanged) {
  WriteFile("_settings.ini", "[main]\r\n");
  WriteFile("system/keep.txt", "");
  SettingsTable table;
  ASSERT_TRUE(LoadSettings(table));
  std::filesystem::current_path(Path("system"));
  StoreRevision(table, "3");
  EXPECT_EQ(ReadFile("_settings.ini"), "[main]\r\nAtRevision=3\r\n");
  EXPECT_FALSE(std::filesystem::exists(Path("system/_settings.ini")));
}

TEST_F(SettingsTableTest, ARefusedWriteLeavesFileAndTableAsTheyWere) {
  WriteFile("_settings.ini", "[main]\r\nAtRevision=5\r\n");
  SettingsTable table;
  ASSERT_TRUE(LoadSettings(table));
  std::filesystem::permissions(Path("_settings.ini"), std::filesystem::perms::owner_read);
  EXPECT_THROW(StoreRevision(table, "6"), EIniFileException);
  EXPECT_EQ(ReadFile("_settings.ini"), "[main]\r\nAtRevision=5\r\n");
  EXPECT_EQ(table[siAtRevision], "5");
}

}  // namespace
}  // namespace tolvane
