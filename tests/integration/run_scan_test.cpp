/*
 * Drives whole update runs against a local server and compares the recorded calls, in order, with
 * an expected list. A test first puts files on the server with Offer, which gives back the
 * manifest line of each, then publishes a manifest of those lines and lays out the game folder.
 * Run returns the calls and can also fill a list of failure reasons, so a test checks three
 * things: what was shown, what was explained and what is on disk.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/digest.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::Expected;
using testing::Lines;
using testing::Md5Of;
using testing::Mentions;
using testing::UpdateRun;

TEST_F(UpdateRun, TheRevisionDecidesWhichSectionsAreScanned) {
  // The same contents are written to the game folder below, so the digests match and no case has
  // anything to download; only the scanning differs.
  const std::string exe = Offer("system\\l2.exe", "client executable");
  const std::string map = Offer("a.dat", "a map");
  // The first list is the section that is scanned on each run, the second the one that the
  // revision can leave out.
  const std::size_t manifest = PublishManifest(Manifest(5, {exe}, {map}));
  WriteFile("game/system/l2.exe", "client executable");
  WriteFile("game/a.dat", "a map");
  WriteFile("game/backup/old.dat", "from an earlier run");
  struct Case {
    std::string name;
    Start start;
    bool scans_normal;
  };
  // The manifest is at revision 5. A folder at 5 or 9 skips the second section, one at 4 scans it,
  // and a full check scans it even at 5.
  const Case cases[] = {
      {"same revision at start-up", {.at_revision = 5, .backup = 1}, false},
      {"lower manifest revision", {.at_revision = 9, .backup = 1}, false},
      {"full check, same revision", {.full_check = true, .at_revision = 5}, true},
      {"higher manifest revision", {.at_revision = 4}, true},
  };
  for (const Case& c : cases) {
    Expected expected;
    expected.Start(manifest).Scan({"system\\l2.exe"});
    if (c.scans_normal) expected.Scan({"a.dat"});
    // Only a folder below the manifest's revision gets a new one stored: the case at 4 does, while
    // the full check at 5 scans both sections and stores nothing.
    if (c.start.at_revision < 5) expected.Then("StoreRevision 5");
    expected.End("");  // nothing to download: the status line is emptied
    EXPECT_EQ(Run(c.start), expected.lines) << c.name;
    // The cases share one game folder, so the old backup has to outlive each of them: neither
    // backups without a full check nor a full check without backups set may clear it.
    EXPECT_TRUE(InGame("backup/old.dat")) << c.name;
  }
  // A full check with backups on empties the backup folder even when nothing differs.
  Run({.full_check = true, .at_revision = 5, .backup = 1});
  EXPECT_TRUE(fs::is_directory(Path("game/backup")));
  EXPECT_FALSE(InGame("backup/old.dat"));
}

// A path that leaves the game folder fails its line; the others go on.
TEST_F(UpdateRun, OddLinesArePassedOverQueuedEveryTimeOrTwice) {
  const std::string twice = Offer("twice.dat", "twice");
  const std::string upper = Offer("upper.dat", "upper");
  std::string upper_line = upper;
  // The cast keeps bytes above 127 from reaching toupper as negative values, which is undefined
  // behaviour.
  for (char& c : upper_line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The name is 9 characters long, so substr(9) keeps the upper-case digest and the size, and the
  // name goes back in lower case. Only the digest's letters differ from a good line.
  upper_line = "upper.dat" + upper_line.substr(9);
  const std::string digest = "|" + Md5Of("x") + "|10";
  // The three bad paths climb out of the folder, start at the root and name a drive. twice.dat
  // stands in both sections to show that a file is queued once for each line that lists it.
  const std::size_t manifest = PublishManifest(Manifest(
      1, {"..\\evil.dat" + digest, "\\abs.dat" + digest, "c:x.dat" + digest, twice, upper_line},
      {twice}));
  Expected expected;
  // A refused path is still a step of the scan, shown with an empty name. Three files are queued,
  // numbered 0 to 2, so the gauge's maximum is 2. upper.dat is fetched and extracted before its
  // digest fails, and the second twice.dat is installed after that.
  expected.Start(manifest)
      .Scan({"", "", "", "twice.dat", "upper.dat"})
      .Scan({"twice.dat"})
      .Then("SetGaugeMax 1 2")
      .Install(0, "twice.dat", sizes_["twice.dat"])
      .Status("Скачиваю upper.dat")
      .Then("SetGaugeMax 0 " + std::to_string(sizes_["upper.dat"]))
      .Fetch(sizes_["upper.dat"])
      .Status("Извлекаю upper.dat")
      .Extract(sizes_["upper.dat"])
      .Then("SetTotalProgress 2")
      .Install(2, "twice.dat", sizes_["twice.dat"])
      .DownloadsFailed();
  Lines reasons;
  EXPECT_EQ(Run({}, &reasons), expected.lines);
  EXPECT_EQ(reasons.size(), 4u);  // the three paths and upper.dat's digest
  EXPECT_TRUE(Mentions(reasons, "«..\\evil.dat|")) << reasons[0];
  EXPECT_EQ(Game("twice.dat"), "twice");
  EXPECT_FALSE(InGame("upper.dat"));  // its digest can never match
  // This is where \"..\\evil.dat\" would land, one level above the game folder.
  EXPECT_FALSE(fs::exists(Path("evil.dat")));
}

// Reading such a path as a C string would stop at the zero byte and name the settings file, so
// that file is put there first and must come out unchanged.
TEST_F(UpdateRun, APathWithAControlByteFailsItsLineAndNothingItSeemsToNameIsTouched) {
  WriteFile("game/_settings.ini", "[main]\r\n");
  const std::string digest = "|" + Md5Of("x") + "|10";
  // The length of 15 counts 13 characters of the name, the zero byte and the x; without it the
  // string would end at the zero byte and the path would be an ordinary one.
  const std::size_t manifest = PublishManifest(Manifest(
      1, {std::string("_settings.ini\0x", 15) + digest, "_settings.ini\x01" + digest}, {}));
  Lines reasons;
  // The folder is already at revision 1, so just the first section is scanned. Both lines fail
  // there, nothing is queued, and the run ends as failed without any gauge or download.
  EXPECT_EQ(Run({.at_revision = 1}, &reasons),
            Expected().Start(manifest).Scan({"", ""}).End("Обновление не удалось!").lines);
  EXPECT_EQ(reasons.size(), 2u);
  EXPECT_TRUE(Mentions(reasons, "путь ведёт за пределы папки игры")) << reasons[0];
  EXPECT_EQ(Game("_settings.ini"), "[main]\r\n");
  EXPECT_TRUE(server_->Requests().size() == 1u);  // the manifest alone
}

// A run killed while extracting leaves the extracted file beside its target; the next run removes
// it, whether the line is queued again or not.
TEST_F(UpdateRun, ExtractedFilesThatAKilledRunLeftAreRemovedByTheNextRun) {
  const std::string same = Offer("same.dat", "same");
  const std::string changed = Offer("changed.dat", "new");
  PublishManifest(Manifest(2, {same, changed}, {}));
  // The game's own .bz2 file, listed beside the file of its name, is no work file.
  const std::string pack = Offer("pack", "pack");
  const std::string pack_bz2 = Offer("pack.bz2", "the game's own");
  PublishManifest(Manifest(2, {same, changed, pack, pack_bz2}, {}));
  WriteFile("game/same.dat", "same");
  // same.dat is up to date and is not queued, while changed.dat is missing and is. Both have a
  // leftover, so the clean-up is checked on either path.
  WriteFile("game/same.dat.tolvane-new", "half of it");
  WriteFile("game/same.dat.bz2", "a download no longer needed");
  WriteFile("game/changed.dat.tolvane-new", "half of it");
  WriteFile("game/pack", "pack");
  WriteFile("game/pack.bz2", "the game's own");
  Lines reasons;
  Run({}, &reasons);
  // The message after << is evaluated only on failure, when there is at least one reason to read.
  EXPECT_TRUE(reasons.empty()) << reasons[0];
  EXPECT_EQ(Game("changed.dat"), "new");
  EXPECT_EQ(Game("pack.bz2"), "the game's own");
  // This listed file has the ending of a download, so it goes before the folder is searched for
  // leftovers.
  fs::remove(Path("game/pack.bz2"));
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace tolvane
