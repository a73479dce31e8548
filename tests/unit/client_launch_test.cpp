/*
 * Runs LaunchClient on a settings file and client folders laid out in a sandbox. The setting
 * passed in picks the client to start; the result is empty when it started and otherwise holds the
 * player's message in CP1251. A start moves the process into the client's folder and a refusal
 * leaves it where it was, so the tests check the current folder too.
 */
#include "launcher/client_launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "support/stand_in_script.h"
#include "util/cp1251.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

class ClientLaunch : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    EnterSandbox();
  }
  SettingsTable Settings(const std::string& lines) {
    WriteFile("_settings.ini", "[main]\r\n" + lines);
    SettingsTable settings;
    EXPECT_TRUE(LoadSettings(settings));
    return settings;
  }
};

TEST_F(ClientLaunch, EachServerStartsInItsOwnFolder) {
  const testing::StandInScript script = testing::FolderMarkScript("play", "started.txt");
  WriteFile("system_vastel/" + script.name, script.content);
  const SettingsTable settings = Settings("RunCustom2=system_vastel\\" + script.name + "\r\n");
  EXPECT_FALSE(LaunchClient(settings, siRunCustom2));
  EXPECT_EQ(std::filesystem::current_path(), Path("system_vastel"));
  // The script runs on its own and may leave its mark only after LaunchClient has returned, so the
  // test waits for the file.
  ASSERT_TRUE(testing::WaitForFile(Path("system_vastel/started.txt")));
}

// The player reads which file is missing; nothing starts and the launcher keeps its folder.
TEST_F(ClientLaunch, AMissingClientOrFolderSaysWhichFileAndStartsNothing) {
  std::filesystem::create_directories(Path("system"));
  // siRunCustom has no line here, so its case expects the default, l2.exe in system. That folder
  // exists without the file, while the folder "missing" does not exist at all; both give the same
  // message.
  const SettingsTable settings = Settings("RunCustom2=missing\\l2.exe\r\n");
  for (const int setting : {siRunCustom, siRunCustom2}) {
    const auto why = LaunchClient(settings, setting);
    ASSERT_TRUE(why) << setting;
    const std::string file =
        (Path(setting == siRunCustom ? "system" : "missing") / "l2.exe").string();
    EXPECT_EQ(Cp1251ToUtf8(*why), "Не удалось запустить игру «" +
                                      Cp1251ToUtf8(LocalNameToCp1251(file)) + "»: файл не найден.");
    EXPECT_EQ(std::filesystem::current_path().string(), Root()) << setting;
  }
}

}  // namespace
}  // namespace tolvane
