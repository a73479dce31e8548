/*
 * Runs whole updates against a test server and compares what each run reports, as ordered text
 * lines, with an expected list, then looks at the files on disk and the requests received. Offer
 * comes first, because the line it returns goes into the manifest and the size it leaves in sizes_
 * goes into the expected lines. PublishManifest must follow before Run, and its result feeds the
 * expected start of the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/path.h"
#include "support/bzip2_data.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

using testing::Expected;
using testing::Lines;
using testing::UpdateRun;

TEST_F(UpdateRun, AFirstRunInstallsBothSectionsAndStoresTheRevision) {
  const std::string exe = Offer("system\\l2.exe", "client executable");
  const std::string map = Offer("data\\maps\\a.dat", "a map");
  const std::size_t manifest = PublishManifest(Manifest(5, {exe}, {map}));
  const Lines lines = Run({});
  Expected expected;
  // The whole list is compared, so an extra, missing or swapped line fails. Both scans precede the
  // first install, and installs are expected in manifest order, 0 then 1, whichever download ends
  // first.
  expected.Start(manifest)
      .Scan({"system\\l2.exe"})
      .Scan({"data\\maps\\a.dat"})
      .Then("SetGaugeMax 1 1")
      .Install(0, "system\\l2.exe", sizes_["system\\l2.exe"])
      .Install(1, "data\\maps\\a.dat", sizes_["data\\maps\\a.dat"])
      .Downloaded(5, "Все файлы были успешно обновлены!");
  EXPECT_EQ(lines, expected.lines);
  EXPECT_EQ(Game("system/l2.exe"), "client executable");
  EXPECT_EQ(Game("data/maps/a.dat"), "a map");
  EXPECT_FALSE(InGame("backup"));
  ExpectNoLeftovers();
  // The manifest first, then each file once; the files download side by side, in any order.
  Lines paths;
  for (const auto& request : server_->Requests()) paths.push_back(request.path);
  // Stops the test here on an empty list, where front() and begin() + 1 would be undefined.
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), "/files.lst.bz2");
  std::sort(paths.begin() + 1, paths.end());
  EXPECT_EQ(paths, (Lines{"/files.lst.bz2", "/data/maps/a.dat.bz2", "/system/l2.exe.bz2"}));
}

TEST_F(UpdateRun, CyrillicPathsBecomeLocalNamesAndEncodedUrls) {
  const std::string line = Offer("Сохранения\\файл 1.dat", "данные");
  const std::size_t manifest = PublishManifest(Manifest(1, {}, {line}));
  const std::string path = "Сохранения\\файл 1.dat";
  EXPECT_EQ(Run({}), Expected().InstallsOneFile(manifest, path, sizes_[path], 1).lines);
  // Linux names files in UTF-8; Windows keeps the manifest's Windows-1251 bytes.
  const std::string local = "Сохранения/файл 1.dat";
  EXPECT_EQ(Game(platform::kUtf8FileNames ? local : Utf8ToCp1251(local)), "данные");
  // The request carries Windows-1251 bytes, so it is converted back before comparing; the
  // backslash has become a slash and .bz2 is appended.
  EXPECT_EQ(Cp1251ToUtf8(server_->Requests().back().path), "/Сохранения/файл 1.dat.bz2");
}

TEST_F(UpdateRun, HostsEntriesReachTheHostsFile) {
  const std::size_t manifest = PublishManifest(
      "[settings]\r\nRev|1\r\nModHosts|1\r\n[/settings]\r\n[hosts]\r\n10.0.0.1|login.example\r\n"
      "[/hosts]\r\n");
  Expected expected;
  expected.Start(manifest)
      .Status("Вношу изменения в Хост-файл")
      .Status("Хост-файл изменен!")
      .Then("StoreRevision 1")
      .End("");
  EXPECT_EQ(Run({}), expected.lines);
  // The bar between address and name becomes a tab, and the line that was there before now ends in
  // CRLF too.
  EXPECT_EQ(ReadFile("etc/hosts"),
            "127.0.0.1\tlocalhost\r\n#-------- Added by Tolvane Updater --------\r\n"
            "10.0.0.1\tlogin.example\r\n#-----------------\r\n");
}

// The manifest's size of a file is the bound of its download; one of 3 GiB is a size like any
// other, and the file gauge counts it in units that fit its 32 bits.
TEST_F(UpdateRun, ASizePast2GiBIsASizeAndTheGaugeCountsItInLargerUnits) {
  const std::string line = Offer("archive.pak", testing::MixedBytes(5000));
  const std::size_t compressed = sizes_["archive.pak"];
  // Swaps only the text after the last bar, the size, for 3 * 2^30, which is above the signed
  // 32-bit limit of 2147483647.
  PublishManifest(Manifest(2, {line.substr(0, line.rfind('|')) + "|3221225472"}, {}));
  Lines reasons;
  const Lines lines = Run({}, &reasons);
  EXPECT_TRUE(reasons.empty()) << reasons[0];
  EXPECT_EQ(Game("archive.pak"), testing::MixedBytes(5000));
  const auto at = std::find(lines.begin(), lines.end(), "ShowStatus Скачиваю archive.pak");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "SetGaugeMax 0 1610612736");  // in units of 2 bytes
  // Progress uses the gauge's unit, so the compressed size is halved too, rounding down: 5001
  // bytes would show as 2500.
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "SetFileProgress " + std::to_string(compressed / 2)),
      lines.end());
}

}  // namespace
}  // namespace tolvane
