/*
 * Runs the updater end to end against a local test server and a sandbox folder, and checks both
 * the calls its view receives and the reasons given for a failure. A test publishes compressed
 * files and a manifest, plants an obstacle and calls Run, which returns the view calls in order
 * and can fill a list of reasons. Expected builds the sequence to compare with, so an extra,
 * missing or reordered call breaks the test. Some failures end the run before anything is
 * installed, some stop the download queue, and others cost a single line while the rest go on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/heap_held.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::Expected;
using testing::Lines;
using testing::Md5Of;
using testing::Mentions;
using testing::UpdateRun;

TEST_F(UpdateRun, AManifestThatCannotBeHadFailsTheRunButUnlocksTheButtons) {
  // The calls left when no byte of the manifest arrives: the file gauge returns to 0 and the run
  // ends. No gauge maximum is set, unlike the error page below, whose bytes are counted like those
  // of a real download.
  const Lines nothing_fetched = Expected()
                                    .Then("LockButtons")
                                    .Status("Загружаю список обновлений...")
                                    .Then("SetFileProgress 0")
                                    .End("Обновление не удалось!")
                                    .lines;
  // Must be as long as the page the server sends for a missing path: its 39 bytes are what the
  // file gauge is expected to step through and then take as its maximum.
  const std::string page = "<html><body>404 Not Found</body></html>";
  struct Case {
    std::string name;
    std::string url;
    Lines expected;
  };
  const Case cases[] = {
      {"error page instead of the manifest", server_->Url("/"),
       Expected()
           .Then("LockButtons")
           .Status("Загружаю список обновлений...")
           .Fetch(page.size())
           .Status("")
           .Then("SetGaugeMax 0 " + std::to_string(page.size()))
           .Then("SetFileProgress 0")
           .Status("Обновление не удалось!")
           .End("Обновление не удалось!")
           .lines},
      {"server down", "http://127.0.0.1:1/", nothing_fetched},
      {"empty UpdatesUrl", "/", nothing_fetched},
  };
  // Set before the loop, yet the error page row still expects its whole page, because the list is
  // not published at that point. The stall shows once the file is written after the loop.
  server_->Stall("/files.lst.bz2", 0, milliseconds(3000));
  const Lines stalled = Expected()
                            .Then("LockButtons")
                            .Status("Загружаю список обновлений...")
                            .Then("SetFileProgress 0")
                            .End("Обновление не удалось!")
                            .lines;
  for (const Case& c : cases) {
    // Planted anew for each case, so that its absence afterwards proves this run removed it. A
    // stale list left in place could pass for a freshly fetched one.
    WriteFile("game/files.lst", "left by an earlier run");
    EXPECT_EQ(Run({.url = c.url}), c.expected) << c.name;
    EXPECT_FALSE(InGame("files.lst")) << c.name;
  }
  // A server that answers and then sends nothing is given up after the stall time-out.
  WriteFile("www/files.lst.bz2", testing::Bzip2Compress("[settings]\r\n"));
  EXPECT_EQ(Run({}), stalled);
}

TEST_F(UpdateRun, AManifestThatCannotBeHadSaysWhy) {
  struct Case {
    std::string name;
    std::string url;
    std::string reason_part;
  };
  const Case cases[] = {
      {"server down", "http://127.0.0.1:1/", "сервер недоступен"},
      {"no manifest there", server_->Url("/missing/"), "ответил ошибкой 404"},
  };
  // The address must end in a slash, since the reason is expected to name the address with
  // files.lst.bz2 joined straight onto it. The size is asserted before reasons[0] is read for the
  // failure message.
  for (const Case& c : cases) {
    Lines reasons;
    Run({.url = c.url}, &reasons);
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    EXPECT_TRUE(Mentions(reasons, c.url + "files.lst.bz2")) << c.name << ": " << reasons[0];
  }
}

TEST_F(UpdateRun, AnErrorThatEndsTheRunShowsTheFailureWithItsReasonAndUnlocksTheButtons) {
  const std::string exe = Offer("system\\l2.exe", "client executable");
  struct Case {
    std::string name;
    std::string manifest;
    std::string reason_part;
    // True for the one row whose manifest is accepted. The other rows fail while the manifest is
    // being read, so no scan calls may appear for them.
    bool scans_critical;
  };
  // A well-formed section, so that the row without Rev fails for the missing value alone and not
  // for its files.
  const std::string files = "[files_critical]\r\n" + exe + "\r\n[/files_critical]\r\n";
  const Case cases[] = {
      {"no Rev", "[settings]\r\nModHosts|0\r\n[/settings]\r\n" + files, "нет значения Rev", false},
      {"Rev not a number", "[settings]\r\nRev|five\r\nModHosts|0\r\n[/settings]\r\n", "«five»",
       false},
      {"no ModHosts", "[settings]\r\nRev|5\r\n[/settings]\r\n", "нет значения ModHosts", false},
      {"empty manifest", "", "нет значения Rev", false},
      // The operator's mistakes reach the player as failures, and the revision stays.
      {"files section cut short",
       "[settings]\r\nRev|5\r\nModHosts|0\r\n[/settings]\r\n[files_normal]\r\n" + exe + "\r\n",
       "Раздел [files_normal] списка обновлений не закрыт", false},
      {"misspelled section",
       "[settings]\r\nRev|5\r\nModHosts|1\r\n[/settings]\r\n[hosts]\r\n10.0.0.1|a.example\r\n"
       "[/hosts]\r\n[files_normall]\r\n" +
           exe + "\r\n[/files_normall]\r\n",
       "раздел [files_normall], которого лаунчер не знает", false},
      {"backup folder cannot be made", Manifest(5, {exe}, {}), "папку резервных копий backup",
       true},
  };
  // The same content as the offered file, so the scan finds it up to date and the last row is left
  // with the backup folder as its one cause of failure.
  WriteFile("game/system/l2.exe", "client executable");
  // A regular file holding the name makes creating the folder fail. It stands there during the
  // earlier rows too, and they must still give their own single reason, which shows that they end
  // before the backups are touched.
  WriteFile("game/backup", "a file where the backup folder belongs");
  for (const Case& c : cases) {
    const std::size_t manifest = PublishManifest(c.manifest);
    Expected expected;
    expected.Start(manifest);
    if (c.scans_critical) expected.Scan({"system\\l2.exe"});
    expected.End("Обновление не удалось!");
    Lines reasons;
    // The installed revision 4 is below the Rev 5 of the manifests that carry a valid one, so
    // there is an update to make.
    EXPECT_EQ(Run({.at_revision = 4, .backup = 1}, &reasons), expected.lines) << c.name;
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    EXPECT_TRUE(InGame("files.lst")) << c.name;  // left for the next run to overwrite
  }
}

TEST_F(UpdateRun, ASecondRunOnTheSameFolderEndsAtOnceWithItsReason) {
  const std::string map = Offer("a.dat", "a map");
  const std::size_t manifest = PublishManifest(Manifest(2, {}, {map}));
  WriteFile("game/tolvane.lock", "");  // left by a run that died: no obstacle
  // Holds the lock from within the test, standing in for a second updater. TryLock returns 0 when
  // the lock is taken, and the file that already exists does not hinder it: the lock counts, not
  // the file.
  platform::FileLock other_run;
  ASSERT_EQ(other_run.TryLock(Path("game/tolvane.lock").string()), 0);
  Lines reasons;
  EXPECT_EQ(Run({}, &reasons), Expected().Then("LockButtons").End("Обновление не удалось!").lines);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "Другое обновление этой папки игры уже идёт")) << reasons[0];
  // The lock has to be tried before any network traffic: a refused run must not even ask for the
  // manifest.
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_FALSE(InGame("a.dat"));

  // Assigning an empty lock gives up the one held, so the same folder can be updated at once, as
  // the next run shows.
  other_run = platform::FileLock();
  EXPECT_EQ(Run({}), Expected().InstallsOneFile(manifest, "a.dat", sizes_["a.dat"], 2).lines);
}

TEST_F(UpdateRun, AProblemOfOneLineFailsThatLineOnly) {
  const std::string good = Offer("good.dat", "new good");
  const std::string blocked = Offer("sub\\blocked.dat", "never installed");
  const std::string no_room = Offer("room.dat", "never installed");
  // Begins and ends with a separator. Alone after a name it leaves the third field empty, which
  // counts as too few fields; with "many" after it, the field is there but is not a number.
  const std::string digest = "|" + Md5Of("x") + "|";
  const std::size_t manifest = PublishManifest(Manifest(
      6, {"short.dat" + digest, "size.dat" + digest + "many", blocked, no_room, good}, {}));
  // The path sub\blocked.dat needs a folder called sub, which cannot be made while a file has that
  // name.
  WriteFile("game/sub", "a file where a folder is needed");
  fs::create_directories(Path("game/room.dat.bz2"));  // the download cannot be written
  Lines reasons;
  const Lines lines = Run({.at_revision = 5}, &reasons);
  Expected expected;
  // Gauge maxima are the last index, not the count: five lines give 4, and the three that reach
  // the queue give 2. The line short.dat moves the gauge but gets no status, as it is rejected
  // before its name is shown, while size.dat is named before its size is refused.
  expected.Start(manifest)
      .Status("Проверяю файлы...")
      .Then("SetGaugeMax 1 4")
      .Then("SetTotalProgress 0")
      .Then("SetTotalProgress 1")
      .Status("Проверяю size.dat")
      .Then("SetTotalProgress 2")
      .Status("Проверяю sub\\blocked.dat")
      .Then("SetTotalProgress 3")
      .Status("Проверяю room.dat")
      .Then("SetTotalProgress 4")
      .Status("Проверяю good.dat")
      .Then("SetTotalProgress 0")
      .Status("")
      .Then("SetGaugeMax 1 2")
      .Status("Скачиваю sub\\blocked.dat")
      .Then("SetGaugeMax 0 " + std::to_string(sizes_["sub\\blocked.dat"]))
      .Then("SetTotalProgress 1")
      .Status("Скачиваю room.dat")
      .Then("SetGaugeMax 0 " + std::to_string(sizes_["room.dat"]))
      .Then("SetTotalProgress 2")
      .Install(2, "good.dat", sizes_["good.dat"])
      .DownloadsFailed();
  EXPECT_EQ(lines, expected.lines);
  EXPECT_EQ(Game("good.dat"), "new good");
  ASSERT_EQ(reasons.size(), 4u);
  // Each reason is wrapped in a list of its own to pin the order: the two lines rejected by the
  // scan come before the two that fail while installing.
  EXPECT_TRUE(Mentions({reasons[0]}, "меньше трёх полей")) << reasons[0];
  EXPECT_TRUE(Mentions({reasons[1]}, "размер файла не число")) << reasons[1];
  EXPECT_TRUE(Mentions({reasons[2]},
                       "создать папку для sub\\blocked.dat: на месте нужной папки лежит файл"))
      << reasons[2];
  EXPECT_TRUE(Mentions({reasons[3]}, "записать файл room.dat.bz2: на месте файла лежит папка"))
      << reasons[3];
}

TEST_F(UpdateRun, AFailedInstallKeepsTheInstalledFileAndTheOthersGoOn) {
  const std::string good = Offer("good.dat", "new good");
  std::string bad = Offer("bad.dat", "new bad");
  WriteFile("www/bad.dat.bz2", "<html>not bzip2</html>");  // what the server really has
  // The size is that of the compressed file as served, and the page above is exactly 22 bytes
  // long. The download therefore passes its size check, and the failure appears at extraction.
  bad = "bad.dat|" + Md5Of("new bad") + "|22";
  std::string wrong = Offer("wrong.dat", "not what the manifest says");
  // Real bzip2 data of the right size with a foreign checksum. It goes through the same view calls
  // as a good install and is rejected only by its MD5, so the installed file must not be replaced
  // before that check.
  wrong = "wrong.dat|" + Md5Of("something else") + "|" + std::to_string(sizes_["wrong.dat"]);
  const std::size_t manifest = PublishManifest(Manifest(7, {bad, wrong, good}, {}));
  WriteFile("game/bad.dat", "installed bad");
  WriteFile("game/wrong.dat", "installed wrong");
  Expected expected;
  expected.Start(manifest)
      .Scan({"bad.dat", "wrong.dat", "good.dat"})
      .Then("SetGaugeMax 1 2")
      .Status("Скачиваю bad.dat")
      .Then("SetGaugeMax 0 22")
      .Fetch(22)
      .Status("Извлекаю bad.dat")
      .Then("SetGaugeMax 0 22")
      .Then("SetFileProgress 0")
      .Then("SetTotalProgress 1")
      .Install(1, "wrong.dat", sizes_["wrong.dat"])
      .Install(2, "good.dat", sizes_["good.dat"])
      .DownloadsFailed();
  EXPECT_EQ(Run({}), expected.lines);
  EXPECT_EQ(Game("bad.dat"), "installed bad");
  EXPECT_EQ(Game("wrong.dat"), "installed wrong");
  EXPECT_EQ(Game("good.dat"), "new good");
  ExpectNoLeftovers();
}

TEST_F(UpdateRun, ABrokenDownloadStopsTheQueueAndTheRevisionStays) {
  // The compressed body must be longer than the 100 bytes let through, or the cut would not fall
  // inside it. The 600 equal characters pack into far less than that; the 300 mixed bytes supply
  // the length.
  const Lines queued = {Offer("one.dat", std::string(600, '1') + testing::MixedBytes(300)),
                        Offer("two.dat", "2"), Offer("three.dat", "3")};
  server_->CutAfter("/one.dat.bz2", 100);
  const std::size_t manifest = PublishManifest(Manifest(3, queued, {}));
  WriteFile("game/one.dat", "installed one");
  Expected expected;
  // After the 100 bytes received the gauge returns to 0 and the run closes, with no status for
  // two.dat or three.dat. A lost connection ends the queue, whereas a file that fails its check
  // lets the next one proceed.
  expected.Start(manifest)
      .Scan({"one.dat", "two.dat", "three.dat"})
      .Then("SetGaugeMax 1 2")
      .Status("Скачиваю one.dat")
      .Then("SetGaugeMax 0 " + std::to_string(sizes_["one.dat"]))
      .Then("SetFileProgress 100")
      .Then("SetFileProgress 0")
      .DownloadsFailed();
  EXPECT_EQ(Run({}), expected.lines);
  EXPECT_EQ(Game("one.dat"), "installed one");
  EXPECT_FALSE(InGame("two.dat"));

  // The same with a server that stops sending in the middle of the file.
  server_->Stall("/one.dat.bz2", 100, milliseconds(3000));
  EXPECT_EQ(Run({}), expected.lines);
  EXPECT_EQ(Game("one.dat"), "installed one");
}

TEST_F(UpdateRun, AHostsFileThatCannotBeWrittenFailsTheRunButTheFilesAreUpdated) {
  const std::string map = Offer("a.dat", "a map");
  // Written out by hand because Manifest takes just a revision and two lists of files, with no
  // place for host entries.
  const std::size_t with_hosts = PublishManifest(
      "[settings]\r\nRev|2\r\nModHosts|1\r\n[/settings]\r\n[hosts]\r\n10.0.0.1|login.example\r\n"
      "[/hosts]\r\n[files_normal]\r\n" +
      map + "\r\n[/files_normal]\r\n");
  // Read-only, so the file can still be read but adding the entry fails. The permissions are
  // restored after the run.
  fs::permissions(Path("etc/hosts"), fs::perms::owner_read);
  Lines reasons;
  Expected expected;
  // The install calls are those of a success, with a gauge maximum of 0 for the single file. The
  // failure shows in the closing calls, so a hosts problem must not hold back the files.
  expected.Start(with_hosts)
      .Scan({"a.dat"})
      .Then("SetGaugeMax 1 0")
      .Install(0, "a.dat", sizes_["a.dat"])
      .DownloadsFailed();
  EXPECT_EQ(Run({}, &reasons), expected.lines);
  fs::permissions(Path("etc/hosts"), fs::perms::owner_all);
  EXPECT_EQ(Game("a.dat"), "a map");
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "Не удалось сопоставить имена серверов в файле hosts"))
      << reasons[0];
  EXPECT_EQ(ReadFile("etc/hosts"), "127.0.0.1\tlocalhost\n");
}

// A manifest whose every file fails stays within bounds: a server that refuses file after file is
// not asked for the rest of the queue, and failures of other kinds are told one by one only up to
// a hundred, then counted; the log block stays small either way.
TEST_F(UpdateRun, AManifestWhoseEveryFileFailsIsToldInBoundedWords) {
  struct Case {
    std::string name;
    Lines lines;                // of files_normal
    std::size_t most_requests;  // of the files
    std::string last_reason_part;
  };
  Lines missing;  // listed, never published: the server answers 404 for each
  for (int i = 0; i < 3000; ++i) {
    missing.push_back("gone" + std::to_string(i) + ".dat|" + Md5Of("x") + "|10");
  }
  Lines mismatched;  // published, but not with the listed content
  for (int i = 0; i < 150; ++i) {
    const std::string path = "m" + std::to_string(i) + ".dat";
    Offer(path, "served " + std::to_string(i));
    // The size is the true one, so that each file is downloaded in full and fails on its checksum.
    mismatched.push_back(path + "|" + Md5Of("listed") + "|" + std::to_string(sizes_[path]));
  }
  // The missing files stop the queue after 50 refusals in a row, and the limit of 200 leaves room
  // above that. The mismatched files are each requested, 150 in all: 100 are told one by one and
  // the remaining 50 are counted in a closing reason.
  const Case cases[] = {
      {"3,000 files the server does not have", missing, 200, "на 50 файлов подряд (последний: "},
      {"150 files that do not check out", mismatched, 150, "Ещё сбоев того же рода: 50"},
  };
  for (const Case& c : cases) {
    PublishManifest(Manifest(3, {}, c.lines));
    // The server's list of requests grows over the whole test, so each case is measured by the
    // difference. The extra 1 allowed below is the request for the manifest.
    const std::size_t requests_before = server_->Requests().size();
    Lines reasons;
    // The folder is named after the number of lines, 3000 or 150, so each case reads a log that
    // the other has not written to.
    Run({.log_folder = "state/" + std::to_string(c.lines.size())}, &reasons);
    EXPECT_LE(server_->Requests().size() - requests_before, c.most_requests + 1) << c.name;
    ASSERT_FALSE(reasons.empty()) << c.name;
    // One hundred reasons told in full plus one that counts the rest.
    EXPECT_LE(reasons.size(), 101u) << c.name;
    EXPECT_NE(reasons.back().find(c.last_reason_part), std::string::npos) << reasons.back();
    const std::string log = ReadFile("state/" + std::to_string(c.lines.size()) + "/updates.log");
    EXPECT_LT(log.size(), 64u << 10) << c.name;
    EXPECT_NE(log.find(c.last_reason_part), std::string::npos) << c.name;
  }
}

// A run keeps a few bytes of each failing line, whatever the length of its path: a manifest of a
// million such lines must not cost the run more than the manifest itself. The run's threads' heap
// is looked at once the scan is over (its batches of lines are bounded on their own), at every
// notification from the install's start to the run's end.
TEST_F(UpdateRun, WhatARunKeepsOfItsFailingLinesDoesNotGrowWithTheirPaths) {
#ifndef TOLVANE_COUNTS_HEAP
  GTEST_SKIP() << "the heap is counted on Linux only";
#endif
  // Done before the test builds its own lists and manifests, so that these do not count towards
  // what the run holds.
  testing::LeaveOutThisThread();
  std::string folders;  // 2,000 bytes in ten folders, each within a file name's bound
  // Ten times 190 letters and a backslash make 1,910 bytes, so the paths of 4,000 lines come to
  // over 7.6 million.
  for (int i = 0; i < 10; ++i) folders += std::string(190, static_cast<char>('a' + i)) + "\\";
  constexpr std::size_t kLines = 4000;
  // With the slack this allows 4,000 * 64 + 2,097,152 = 2,353,152 bytes, less than a third of what
  // the paths alone would take. A run that kept even half of them would exceed it.
  constexpr std::int64_t kBytesPerLine = 64;
  constexpr std::int64_t kSlack = 2 << 20;  // the reasons told in full, the work ahead
  struct Case {
    std::string name;
    std::string prefix;  // of each path
    // Paths that lead out of the game folder are refused by the scan, so that row queues nothing.
    std::size_t queued;  // files the scan queues
  };
  const Case cases[] = {
      {"files the server does not have", folders, kLines},
      {"paths that leave the game folder", "..\\" + folders, 0},
  };
  for (const Case& c : cases) {
    Lines critical;
    Lines normal;
    for (std::size_t i = 0; i < kLines; ++i) {
      (i % 2 == 0 ? critical : normal)
          .push_back(c.prefix + "f" + std::to_string(i) + ".dat|" + Md5Of("x") + "|10");
    }
    PublishManifest(Manifest(3, critical, normal));
    // The install's first line: the total gauge's maximum, the queue's last file.
    const std::string install_starts = "SetGaugeMax 1 " + std::to_string(c.queued - 1);
    std::int64_t at_start = -1;
    std::int64_t most = 0;
    bool installing = false;
    Lines reasons;
    const Lines lines = Run({.jobs = 2,
                             .after_each =
                                 [&](const std::string& line) {
                                   const std::int64_t held = testing::HeapHeld();
                                   // The first notification sets the baseline; -1 means it has not
                                   // been taken yet. Later readings count as growth over it.
                                   if (at_start < 0) at_start = held;
                                   // Stays true once set, so readings continue from the start of
                                   // the install to the end of the run. UnlockButtons is measured
                                   // as well, which gives the row without an install its one
                                   // reading.
                                   installing = installing || line == install_starts;
                                   if (installing || line == "UnlockButtons") {
                                     most = std::max(most, held - at_start);
                                   }
                                 }},
                            &reasons);
    EXPECT_EQ(lines.back(), "UnlockButtons") << c.name;
    // Guards the measurement itself: if the install's first call changed its form, the readings
    // during the install would silently be lost and the bound would prove little.
    EXPECT_EQ(installing, c.queued > 0) << c.name;
    ASSERT_FALSE(reasons.empty()) << c.name;
    EXPECT_LE(reasons.size(), 101u) << c.name;
    EXPECT_LT(most, static_cast<std::int64_t>(kLines) * kBytesPerLine + kSlack)
        << c.name << ": the run held that many bytes for " << kLines << " failing lines";
  }
}

}  // namespace
}  // namespace tolvane
