/*
 * Checks how the download settings are read from the [main] section of _settings.ini: each case
 * writes the file anew and asks for the value by folder. A speed cap that cannot be used comes
 * back as 0 and a missing mirror list as an empty one, not as an error.
 */
#include "settings/download_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sandbox.h"

namespace tolvane {
namespace {

class DownloadSettings : public testing::Sandbox {
 protected:
  std::string Folder() const { return Root() + "/"; }
  void Settings(const std::string& lines) { WriteFile("_settings.ini", "[main]\r\n" + lines); }
};

TEST_F(DownloadSettings, TheSpeedCapIsAPositiveNumberOfKiBOrNone) {
  struct Case {
    std::string line;
    std::int64_t kib;
  };
  // The last row, 2^40 KiB, counts as no cap; it is not cut down to some largest value.
  const Case cases[] = {{"LimitRate=512\r\n", 512},
                        {"LimitRate=0\r\n", 0},
                        {"LimitRate=-5\r\n", 0},
                        {"LimitRate=fast\r\n", 0},
                        {"", 0},
                        {"LimitRate=1099511627776\r\n", 0}};
  for (const Case& c : cases) {
    Settings(c.line);
    EXPECT_EQ(LimitRateSetting(Folder()), c.kib) << c.line;
  }
  // No such folder, so there is no file to read: the same 0 as for a missing key.
  EXPECT_EQ(LimitRateSetting(Folder() + "nowhere/"), 0);
}

TEST_F(DownloadSettings, MirrorsAreTheBlankSeparatedBaseUrlsInTheirOrder) {
  using Urls = std::vector<std::string>;
  struct Case {
    std::string line;
    Urls mirrors;
  };
  const Case cases[] = {
      {"", {}},
      {"UpdatesMirrors=\r\n", {}},
      {"UpdatesMirrors=http://b.example/tree/\r\n", {"http://b.example/tree/"}},
      {"UpdatesMirrors=  http://b.example/ \t https://c.example/t  \r\n",
       {"http://b.example/", "https://c.example/t"}},
  };
  for (const Case& c : cases) {
    Settings(c.line);
    EXPECT_EQ(UpdatesMirrorsSetting(Folder()), c.mirrors) << c.line;
  }
  std::string many = "UpdatesMirrors=";
  // Forty addresses against the sixteen that are kept.
  for (int i = 0; i < 40; ++i) many += "http://m" + std::to_string(i) + ".example/ ";
  Settings(many + "\r\n");
  EXPECT_EQ(UpdatesMirrorsSetting(Folder()).size(), 16u);  // a list, not a flood
}

}  // namespace
}  // namespace tolvane
