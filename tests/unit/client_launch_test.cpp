/*
 * Checks that LaunchClient makes the folder of the configured program the current one, and throws
 * without moving when that folder is missing.
 */
#include "launcher/client_launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "util/errors.h"

namespace tolvane {
namespace {

class ClientLaunch : public testing::Sandbox {};

TEST_F(ClientLaunch, EachServerStartsInItsOwnFolderAndAMissingFolderStartsNothing) {
  EnterSandbox();
  WriteFile("_settings.ini", "[main]\r\nRunCustom2=missing\\l2.exe\r\n");
  SettingsTable settings;
  ASSERT_TRUE(LoadSettings(settings));
  std::filesystem::create_directories(Path("system"));
  LaunchClient(settings, siRunCustom);  // the default system\l2.exe
  EXPECT_EQ(std::filesystem::current_path(), Path("system"));
  // Back to the root, so that the relative folder is looked for there and the last check can show
  // the failed launch moved nothing.
  std::filesystem::current_path(Root());
  EXPECT_THROW(LaunchClient(settings, siRunCustom2), EInOutError);
  EXPECT_EQ(std::filesystem::current_path().string(), Root());
}

}  // namespace
}  // namespace tolvane
