#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codec/md5.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/minisign_signer.h"
#include "support/peak_memory.h"
#include "support/served_sandbox.h"
#include "support/silent_listener.h"
#include "support/test_server.h"
#include "support/worker_harness.h"
#include "trust/minisign.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

using testing::Md5Of;

// The notifications a run is expected to send, written with the steps they come from. Bodies in
// these tests are below 1 KiB, so a download is one chunk, and an extraction one library call.
class Expected {
 public:
  Expected& Then(const std::string& line) {
    lines.push_back(line);
    return *this;
  }
  Expected& Status(const std::string& text) { return Then("ShowStatus " + text); }
  Expected& Fetch(std::size_t size) {
    if (size > 0) Then("SetFileProgress " + std::to_string(size));
    return Then("SetFileProgress " + std::to_string(size)).Then("SetFileProgress 0");
  }
  Expected& Extract(std::size_t size) {
    return Then("SetGaugeMax 0 " + std::to_string(size))
        .Then("SetFileProgress " + std::to_string(size))
        .Then("SetFileProgress 0");
  }
  Expected& Start(std::size_t manifest) {
    return Then("LockButtons")
        .Status("Загружаю список обновлений...")
        .Fetch(manifest)
        .Status("")
        .Extract(manifest);
  }
  // A scan of a section; an empty path stands for a line that is passed over.
  Expected& Scan(const Lines& paths) {
    Status("Проверяю файлы...").Then("SetGaugeMax 1 " + std::to_string(paths.size() - 1));
    for (std::size_t i = 0; i < paths.size(); ++i) {
      Then("SetTotalProgress " + std::to_string(i));
      if (!paths[i].empty()) Status("Проверяю " + paths[i]);
    }
    return Then("SetTotalProgress 0").Status("");
  }
  Expected& Install(std::size_t i, const std::string& path, std::size_t size) {
    return Status("Скачиваю " + path)
        .Then("SetGaugeMax 0 " + std::to_string(size))
        .Fetch(size)
        .Status("Извлекаю " + path)
        .Extract(size)
        .Then("SetTotalProgress " + std::to_string(i + 1));
  }
  Expected& End(const std::string& status) { return Status(status).Then("UnlockButtons"); }
  // The end of a run that went through its downloads and stores a higher revision.
  Expected& Downloaded(int revision, const std::string& status) {
    return Then("SetTotalProgress 0").Then("StoreRevision " + std::to_string(revision)).End(status);
  }
  // The end of a run whose downloads had a failure: the revision stays, so the next run tries
  // again.
  Expected& DownloadsFailed() { return Then("SetTotalProgress 0").End("Обновление не удалось!"); }
  // A whole run that finds one file of files_normal missing or changed and installs it.
  Expected& InstallsOneFile(std::size_t manifest, const std::string& path, std::size_t size,
                            int revision) {
    return Start(manifest)
        .Scan({path})
        .Then("SetGaugeMax 1 0")
        .Install(0, path, size)
        .Downloaded(revision, "Все файлы были успешно обновлены!");
  }

  Lines lines;
};

class UpdateRun : public testing::ServedSandbox {
 protected:
  void SetUp() override {
    ServedSandbox::SetUp();
    fs::create_directories(Path("game"));
    WriteFile("etc/hosts", "127.0.0.1\tlocalhost\n");
    std::filesystem::current_path(Path("game"));
  }
  void TearDown() override {
    std::filesystem::current_path(Root());
    ServedSandbox::TearDown();
  }

  // Publishes a file (its path written in UTF-8 here) under the Windows-1251 name the launcher
  // asks for, and returns its manifest line.
  std::string Offer(const std::string& path, const std::string& content) {
    const std::string compressed = testing::Bzip2Compress(content);
    std::string served = Utf8ToCp1251(path);
    std::replace(served.begin(), served.end(), '\\', '/');
    WriteFile("www/" + served + ".bz2", compressed);
    sizes_[path] = compressed.size();
    return path + "|" + Md5Of(content) + "|" + std::to_string(compressed.size());
  }
  // Publishes the manifest (written in UTF-8 here) and returns its compressed size.
  std::size_t PublishManifest(const std::string& text) {
    const std::string compressed = testing::Bzip2Compress(Utf8ToCp1251(text));
    WriteFile("www/files.lst.bz2", compressed);
    return compressed.size();
  }
  static std::string Manifest(int revision, const Lines& critical, const Lines& normal,
                              const std::string& extra = "") {
    std::string text = "[settings]\r\nRev|" + std::to_string(revision) + "\r\nModHosts|0\r\n" +
                       "[/settings]\r\n" + extra + "[files_critical]\r\n";
    for (const std::string& line : critical) text += line + "\r\n";
    text += "[/files_critical]\r\n[files_normal]\r\n";
    for (const std::string& line : normal) text += line + "\r\n";
    return text + "[/files_normal]\r\n";
  }

  struct Start {
    bool full_check = false;
    std::int32_t at_revision = 0;
    std::int32_t backup = 0;
    std::string url{};         // empty: the test server
    std::string log_folder{};  // empty: no log
    std::string keys{};        // trusted public keys; empty: none
    std::uint64_t disk_reserve = kDefaultDiskReserve;
    int jobs = 0;
    std::function<void(const std::string& line)> after_each{};  // of the view
    std::vector<std::string> mirrors{};
  };
  // The notifications of one run; `reasons`, when given, receives the reasons of its failures.
  Lines Run(const Start& start, Lines* reasons = nullptr) {
    testing::RecordingView view;
    view.after_each = start.after_each;
    const std::string error =
        testing::ErrorText(testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
          worker.UpdatesUrl = start.url.empty() ? server_->Url("") : start.url;
          worker.FullCheck = start.full_check;
          worker.AtRevision = start.at_revision;
          worker.CreateBackup = start.backup;
          worker.HostsFolder = Path("etc").string();
          if (!start.log_folder.empty()) worker.Log = RunLog(Path(start.log_folder).string());
          if (!start.keys.empty()) worker.TrustedKeys = *minisign::ParsePublicKeyList(start.keys);
          worker.DiskReserve = start.disk_reserve;
          worker.Jobs = start.jobs;
          worker.UpdatesMirrors = start.mirrors;
          worker.GFilesThread::Execute();
        }));
    EXPECT_EQ(error, "") << "a run ends like a run, whatever happened in it";
    if (reasons) *reasons = view.reasons;
    EXPECT_TRUE(view.all_on_main_thread);
    return view.lines;
  }
  std::string Game(const std::string& relative) const { return ReadFile("game/" + relative); }
  // Every file of the game folder with its content.
  std::map<std::string, std::string> GameFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Path("game"))) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), Path("game")).generic_string();
      files[relative] = Game(relative);
    }
    return files;
  }
  // The files that have a download or an extracted file beside them.
  std::set<std::string> FilesBeingWorkedOn() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Path("game"))) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".bz2" || extension == ".tolvane-new") {
        files.insert(entry.path().parent_path().string() + "/" + entry.path().stem().string());
      }
    }
    return files;
  }
  bool InGame(const std::string& relative) const { return fs::exists(Path("game/" + relative)); }
  // Nothing of a run's own files is left behind in the game folder.
  void ExpectNoLeftovers() const {
    for (const auto& entry : fs::recursive_directory_iterator(Path("game"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name == "files.lst" || entry.path().extension() == ".bz2" ||
                   entry.path().extension() == ".tolvane-new" ||
                   entry.path().extension() == ".tolvane-resume")
          << entry.path();
    }
  }

  // Every file of the sandbox outside the game folder and the served one, with its content.
  std::map<std::string, std::string> FilesOutsideTheGame() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
      const std::string relative = fs::relative(entry.path(), Root()).generic_string();
      if (relative.rfind("game", 0) == 0 || relative.rfind("www", 0) == 0) continue;
      if (entry.is_regular_file()) files[relative] = ReadFile(relative);
    }
    return files;
  }

  std::map<std::string, std::size_t> sizes_;
};

TEST_F(UpdateRun, AFirstRunInstallsBothSectionsAndStoresTheRevision) {
  const std::string exe = Offer("system\\l2.exe", "client executable");
  const std::string map = Offer("data\\maps\\a.dat", "a map");
  const std::size_t manifest = PublishManifest(Manifest(5, {exe}, {map}));
  const Lines lines = Run({});
  Expected expected;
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
  const Lines requested = {"/files.lst.bz2", "/system/l2.exe.bz2", "/data/maps/a.dat.bz2"};
  Lines paths;
  for (const auto& request : server_->Requests()) paths.push_back(request.path);
  EXPECT_EQ(paths, requested);
}

TEST_F(UpdateRun, TheRevisionDecidesWhichSectionsAreScanned) {
  const std::string exe = Offer("system\\l2.exe", "client executable");
  const std::string map = Offer("a.dat", "a map");
  const std::size_t manifest = PublishManifest(Manifest(5, {exe}, {map}));
  WriteFile("game/system/l2.exe", "client executable");
  WriteFile("game/a.dat", "a map");
  WriteFile("game/backup/old.dat", "from an earlier run");
  struct Case {
    std::string name;
    Start start;
    bool scans_normal;
  };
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
    if (c.start.at_revision < 5) expected.Then("StoreRevision 5");
    expected.End("");  // nothing to download: the status line is emptied
    EXPECT_EQ(Run(c.start), expected.lines) << c.name;
    EXPECT_TRUE(InGame("backup/old.dat")) << c.name;
  }
  // A full check with backups on empties the backup folder even when nothing differs.
  Run({.full_check = true, .at_revision = 5, .backup = 1});
  EXPECT_TRUE(fs::is_directory(Path("game/backup")));
  EXPECT_FALSE(InGame("backup/old.dat"));
}

TEST_F(UpdateRun, AManifestThatCannotBeHadFailsTheRunButUnlocksTheButtons) {
  const Lines nothing_fetched = Expected()
                                    .Then("LockButtons")
                                    .Status("Загружаю список обновлений...")
                                    .Then("SetFileProgress 0")
                                    .End("Обновление не удалось!")
                                    .lines;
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
  server_->Stall("/files.lst.bz2", 0, milliseconds(3000));
  const Lines stalled = Expected()
                            .Then("LockButtons")
                            .Status("Загружаю список обновлений...")
                            .Then("SetFileProgress 0")
                            .End("Обновление не удалось!")
                            .lines;
  for (const Case& c : cases) {
    WriteFile("game/files.lst", "left by an earlier run");
    EXPECT_EQ(Run({.url = c.url}), c.expected) << c.name;
    EXPECT_FALSE(InGame("files.lst")) << c.name;
  }
  // A server that answers and then sends nothing is given up after the stall time-out.
  WriteFile("www/files.lst.bz2", testing::Bzip2Compress("[settings]\r\n"));
  EXPECT_EQ(Run({}), stalled);
}

// Whatever reason a reason names, it is asserted by a part of it that the player needs.
bool Mentions(const Lines& reasons, const std::string& part) {
  return std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
    return reason.find(part) != std::string::npos;
  });
}

TEST_F(UpdateRun, AnErrorThatEndsTheRunShowsTheFailureWithItsReasonAndUnlocksTheButtons) {
  const std::string exe = Offer("system\\l2.exe", "client executable");
  struct Case {
    std::string name;
    std::string manifest;
    std::string reason_part;
    bool scans_critical;
  };
  const std::string files = "[files_critical]\r\n" + exe + "\r\n[/files_critical]\r\n";
  const Case cases[] = {
      {"no Rev", "[settings]\r\nModHosts|0\r\n[/settings]\r\n" + files, "нет значения Rev", false},
      {"Rev not a number", "[settings]\r\nRev|five\r\nModHosts|0\r\n[/settings]\r\n", "«five»",
       false},
      {"no ModHosts", "[settings]\r\nRev|5\r\n[/settings]\r\n", "нет значения ModHosts", false},
      {"empty manifest", "", "нет значения Rev", false},
      {"backup folder cannot be made", Manifest(5, {exe}, {}), "папку резервных копий backup",
       true},
  };
  WriteFile("game/system/l2.exe", "client executable");
  WriteFile("game/backup", "a file where the backup folder belongs");
  for (const Case& c : cases) {
    const std::size_t manifest = PublishManifest(c.manifest);
    Expected expected;
    expected.Start(manifest);
    if (c.scans_critical) expected.Scan({"system\\l2.exe"});
    expected.End("Обновление не удалось!");
    Lines reasons;
    EXPECT_EQ(Run({.at_revision = 4, .backup = 1}, &reasons), expected.lines) << c.name;
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    EXPECT_TRUE(InGame("files.lst")) << c.name;  // left for the next run to overwrite
  }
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
  for (const Case& c : cases) {
    Lines reasons;
    Run({.url = c.url}, &reasons);
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    EXPECT_TRUE(Mentions(reasons, c.url + "files.lst.bz2")) << c.name << ": " << reasons[0];
  }
}

TEST_F(UpdateRun, AProblemOfOneLineFailsThatLineOnly) {
  const std::string good = Offer("good.dat", "new good");
  const std::string blocked = Offer("sub\\blocked.dat", "never installed");
  const std::string no_room = Offer("room.dat", "never installed");
  const std::string digest = "|" + Md5Of("x") + "|";
  const std::size_t manifest = PublishManifest(Manifest(
      6, {"short.dat" + digest, "size.dat" + digest + "many", blocked, no_room, good}, {}));
  WriteFile("game/sub", "a file where a folder is needed");
  fs::create_directories(Path("game/room.dat.bz2"));  // the download cannot be written
  Lines reasons;
  const Lines lines = Run({.at_revision = 5}, &reasons);
  Expected expected;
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
  EXPECT_TRUE(Mentions({reasons[0]}, "меньше трёх полей")) << reasons[0];
  EXPECT_TRUE(Mentions({reasons[1]}, "размер файла не число")) << reasons[1];
  EXPECT_TRUE(Mentions({reasons[2]},
                       "создать папку для sub\\blocked.dat: на месте нужной папки лежит файл"))
      << reasons[2];
  EXPECT_TRUE(Mentions({reasons[3]}, "записать файл room.dat.bz2: на месте файла лежит папка"))
      << reasons[3];
}

TEST_F(UpdateRun, AFailedLineIsTakenUpWhereItStoppedByTheNextRun) {
  const Lines queued = {Offer("one.dat", std::string(600, '1') + testing::MixedBytes(300)),
                        Offer("two.dat", "2")};
  const std::size_t manifest = PublishManifest(Manifest(3, {}, queued));
  server_->CutAfter("/one.dat.bz2", 100);
  Lines reasons;
  Run({.at_revision = 2}, &reasons);
  EXPECT_FALSE(InGame("one.dat"));
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "Не удалось скачать one.dat")) << reasons[0];
  EXPECT_TRUE(fs::exists("one.dat.bz2.tolvane-resume"));

  server_->Heal("/one.dat.bz2");
  const std::size_t size = sizes_["one.dat"];
  Expected expected;
  expected.Start(manifest)
      .Scan({"one.dat", "two.dat"})
      .Then("SetGaugeMax 1 1")
      .Status("Скачиваю one.dat")
      .Then("SetGaugeMax 0 " + std::to_string(size))
      .Then("SetFileProgress 100")  // the 100 bytes the cut left are kept
      .Fetch(size)
      .Status("Извлекаю one.dat")
      .Extract(size)
      .Then("SetTotalProgress 1")
      .Install(1, "two.dat", sizes_["two.dat"])
      .Downloaded(3, "Все файлы были успешно обновлены!");
  EXPECT_EQ(Run({.at_revision = 2}), expected.lines);
  EXPECT_EQ(Game("one.dat"), std::string(600, '1') + testing::MixedBytes(300));
  EXPECT_EQ(Game("two.dat"), "2");
  EXPECT_FALSE(fs::exists("one.dat.bz2.tolvane-resume"));
}

TEST_F(UpdateRun, AHostsFileThatCannotBeWrittenFailsTheRunButTheFilesAreUpdated) {
  const std::string map = Offer("a.dat", "a map");
  const std::size_t with_hosts = PublishManifest(
      "[settings]\r\nRev|2\r\nModHosts|1\r\n[/settings]\r\n[hosts]\r\n10.0.0.1|login.example\r\n"
      "[/hosts]\r\n[files_normal]\r\n" +
      map + "\r\n[/files_normal]\r\n");
  fs::permissions(Path("etc/hosts"), fs::perms::owner_read);
  Lines reasons;
  Expected expected;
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

TEST_F(UpdateRun, AFailedInstallKeepsTheInstalledFileAndTheOthersGoOn) {
  const std::string good = Offer("good.dat", "new good");
  std::string bad = Offer("bad.dat", "new bad");
  WriteFile("www/bad.dat.bz2", "<html>not bzip2</html>");  // what the server really has
  bad = "bad.dat|" + Md5Of("new bad") + "|22";
  std::string wrong = Offer("wrong.dat", "not what the manifest says");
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
  const Lines queued = {Offer("one.dat", std::string(600, '1') + testing::MixedBytes(300)),
                        Offer("two.dat", "2"), Offer("three.dat", "3")};
  server_->CutAfter("/one.dat.bz2", 100);
  const std::size_t manifest = PublishManifest(Manifest(3, queued, {}));
  WriteFile("game/one.dat", "installed one");
  Expected expected;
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

TEST_F(UpdateRun, OddLinesArePassedOverQueuedEveryTimeOrTwice) {
  const std::string twice = Offer("twice.dat", "twice");
  const std::string upper = Offer("upper.dat", "upper");
  std::string upper_line = upper;
  for (char& c : upper_line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper_line = "upper.dat" + upper_line.substr(9);
  const std::string digest = "|" + Md5Of("x") + "|10";
  const std::size_t manifest = PublishManifest(Manifest(
      1, {"..\\evil.dat" + digest, "\\abs.dat" + digest, "c:x.dat" + digest, twice, upper_line},
      {twice}));
  Expected expected;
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
  EXPECT_EQ(Run({}), expected.lines);
  EXPECT_EQ(Game("twice.dat"), "twice");
  EXPECT_FALSE(InGame("upper.dat"));  // its digest can never match
  EXPECT_FALSE(fs::exists(Path("evil.dat")));
}

TEST_F(UpdateRun, APathWithAControlByteIsPassedOverAndNothingItSeemsToNameIsTouched) {
  WriteFile("game/_settings.ini", "[main]\r\n");
  const std::string digest = "|" + Md5Of("x") + "|10";
  const std::size_t manifest = PublishManifest(Manifest(
      1, {std::string("_settings.ini\0x", 15) + digest, "_settings.ini\x01" + digest}, {}));
  Lines reasons;
  EXPECT_EQ(Run({.at_revision = 1}, &reasons),
            Expected().Start(manifest).Scan({"", ""}).End("").lines);
  EXPECT_TRUE(reasons.empty());
  EXPECT_EQ(Game("_settings.ini"), "[main]\r\n");
  EXPECT_TRUE(server_->Requests().size() == 1u);  // the manifest alone
}

// What a hostile server, or someone on the way, can send or plant without any key. Each row ends
// with its reason (or none, for what is passed over or survived), nothing outside the game folder
// changes, the installed file stays as it was unless the row installs it, no extracted file is
// left beside it, and the run's memory stays within bounds.
TEST_F(UpdateRun, HostileAnswersAndPlantedLinksChangeNothingAndSayWhy) {
  const std::string content = testing::MixedBytes(4000);
  const std::string line = Offer("a.dat", content);
  const std::string served = ReadFile("www/a.dat.bz2");
  const std::string bomb = testing::Bzip2Bomb(100);
  const std::optional<std::uint64_t> free = platform::FreeDiskSpace(Root());
  ASSERT_TRUE(free && *free > (512u << 20)) << "the test needs some free space";
  const auto publish = [this](const std::string& compressed) {
    WriteFile("www/files.lst.bz2", compressed);
  };
  const auto listing = [this](const Lines& critical) {
    return testing::Bzip2Compress(Utf8ToCp1251(Manifest(3, critical, {})));
  };
  std::string many_lines =
      "[settings]\r\nRev|3\r\nModHosts|0\r\n[/settings]\r\n[files_critical]\r\n";
  for (int i = 0; i < 2000000; ++i) many_lines += "f|x|1\r\n";
  const std::string two_million_lines =
      testing::Bzip2Compress(many_lines + "[/files_critical]\r\n");
  many_lines.clear();
  many_lines.shrink_to_fit();

  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string reason_part;      // empty: the run has no failure
    bool installs = false;        // the row ends with a.dat installed
    bool keeps_download = false;  // a broken download keeps its partial .bz2 for the next run
    std::uint64_t disk_reserve = kDefaultDiskReserve;
    int jobs = 0;
    std::function<void(const std::string& line)> after_each{};  // of the view
    std::vector<std::string> mirrors{};
  };
  const Case cases[] = {
      {"a body past its size", [&] { WriteFile("www/a.dat.bz2", served + std::string(5000, 'x')); },
       "больше " + std::to_string(served.size()) + " байт"},
      {"a manifest without end", [&] { server_->Endless("/files.lst.bz2"); },
       "для списка обновлений"},
      {"a body that drips below the floor speed",
       [&] { server_->Drip("/a.dat.bz2", 8, milliseconds(200)); }, "слишком медленно", false, true},
      {"a .bz2 bomb",
       [&] {
         publish(listing({"a.dat|" + Md5Of(content) + "|" + std::to_string(bomb.size())}));
         WriteFile("www/a.dat.bz2", bomb);
       },
       "свободного места", false, false, *free - (48u << 20)},
      {"a manifest bomb", [&] { publish(bomb); }, "после распаковки больше 268435456 байт"},
      {"a redirect of the manifest to file://",
       [&] { server_->Redirect("/files.lst.bz2", "file://" + Path("outside/victim").string()); },
       "перенаправил запрос"},
      {"a redirect of a file to ftp://",
       [&] { server_->Redirect("/a.dat.bz2", "ftp://127.0.0.1:1/a.dat.bz2"); },
       "перенаправил запрос"},
      {"a manifest of two million lines", [&] { publish(two_million_lines); },
       "длиннее 500000 строк"},
      {"a NUL byte that would cut a path short",
       [&] { publish(listing({std::string("a.dat\0x|", 8) + Md5Of("x") + "|10"})); }, ""},
      {"links planted under the work files",
       [&] {
         for (const char* name : {"files.lst", "files.lst.bz2", "a.dat.bz2", "a.dat.tolvane-new"}) {
#ifdef _WIN32
           // Making a symbolic link takes rights that a player lacks: stale files stand in.
           WriteFile(std::string("game/") + name, "stale");
#else
           fs::create_symlink(Path("outside/victim"), Path(std::string("game/") + name));
#endif
         }
       },
       "", true},
  };
  for (const Case& c : cases) {
    WriteFile("www/a.dat.bz2", served);
    PublishManifest(Manifest(3, {line}, {}));
    WriteFile("game/a.dat", "installed");
    WriteFile("outside/victim", "precious");
    c.plant();
    const std::map<std::string, std::string> outside = FilesOutsideTheGame();
    const std::int64_t peak_before = testing::ResetPeakMemory();
    Lines reasons;
    const Lines lines = Run({.disk_reserve = c.disk_reserve}, &reasons);
    const std::int64_t peak = testing::PeakMemory();
    EXPECT_EQ(lines.back(), "UnlockButtons") << c.name;
    if (c.reason_part.empty()) {
      EXPECT_TRUE(reasons.empty()) << c.name << ": " << reasons[0];
    } else {
      EXPECT_EQ(lines[lines.size() - 2], "ShowStatus Обновление не удалось!") << c.name;
      ASSERT_EQ(reasons.size(), 1u) << c.name;
      EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    }
    EXPECT_EQ(FilesOutsideTheGame(), outside) << c.name;
    EXPECT_EQ(Game("a.dat"), c.installs ? content : "installed") << c.name;
    // A manifest that ends the run stays in files.lst until the next run, as a file of its own.
    EXPECT_FALSE(fs::is_symlink(Path("game/files.lst"))) << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("game/files.lst.bz2")))) << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("game/a.dat.tolvane-new")))) << c.name;
    EXPECT_EQ(fs::exists(fs::symlink_status(Path("game/a.dat.bz2"))), c.keeps_download) << c.name;
    if (peak_before >= 0) {
      EXPECT_LT(peak - peak_before, 64 << 20) << c.name << ": the run's peak memory grew that much";
    }
    server_->Heal("/files.lst.bz2");
    server_->Heal("/a.dat.bz2");
    fs::remove(Path("game/a.dat.bz2"));
    fs::remove(Path("game/files.lst"));
  }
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
  WriteFile("game/same.dat.tolvane-new", "half of it");
  WriteFile("game/same.dat.bz2", "a download no longer needed");
  WriteFile("game/changed.dat.tolvane-new", "half of it");
  WriteFile("game/pack", "pack");
  WriteFile("game/pack.bz2", "the game's own");
  Lines reasons;
  Run({}, &reasons);
  EXPECT_TRUE(reasons.empty()) << reasons[0];
  EXPECT_EQ(Game("changed.dat"), "new");
  EXPECT_EQ(Game("pack.bz2"), "the game's own");
  fs::remove(Path("game/pack.bz2"));
  ExpectNoLeftovers();
}

// The notifications with each run of file-gauge steps written as where it went: how a download
// arrives in chunks is the network's doing, and a large file decoded on several threads steps by
// blocks. Each run must go up only, then back to 0.
Lines GaugeShape(const Lines& lines) {
  constexpr std::string_view kStep = "SetFileProgress ";
  Lines shape;
  long top = 0;  // of the run of steps going on; 0: none
  for (const std::string& line : lines) {
    const bool step = line.rfind(kStep, 0) == 0;
    const long value = step ? std::stol(line.substr(kStep.size())) : 0;
    if (!step || value == 0) {
      shape.push_back(line);
    } else if (top == 0) {
      shape.push_back("SetFileProgress up to " + std::to_string(value));
    } else if (value < top) {
      ADD_FAILURE() << "the file gauge went back from " << top << " to " << value;
    } else {
      shape.back() = "SetFileProgress up to " + std::to_string(value);
    }
    top = value;
  }
  return shape;
}

// The install works ahead on every core, yet the view sees what a one-at-a-time run shows, and the
// game folder ends the same: files of many sizes, one decoded block-parallel, one listed twice,
// two that any system may take for one, a damaged download, a wrong digest, a window that refuses
// a value, and a broken download that ends the queue.
TEST_F(UpdateRun, EveryCountOfJobsSendsWhatOneAtATimeSendsAndLeavesTheSameFiles) {
  Lines queued;
  for (std::size_t i = 0; i < 12; ++i) {
    queued.push_back(Offer("data\\f" + std::to_string(i) + ".dat",
                           testing::MixedBytes(i * 2500 + 1, static_cast<unsigned>(i))));
  }
  const std::string big = testing::RandomBytes(1536 << 10);
  queued.push_back(Offer("big.dat", big));
  queued.insert(queued.begin() + 4, queued[3]);  // next to itself
  // Next to its other case; the same content, as Windows serves and keeps them as one file.
  queued.insert(queued.begin() + 7, Offer("Data\\F5.DAT", testing::MixedBytes(5 * 2500 + 1, 5)));
  queued.push_back(Offer("damaged.dat", "content"));
  WriteFile("www/damaged.dat.bz2", "BZh9 and then nothing of bzip2");
  const std::string wrong = Offer("wrong.dat", "what is served");
  queued.push_back("wrong.dat|" + Md5Of("what is listed") + wrong.substr(wrong.rfind('|')));
  queued.push_back(Offer("refused.dat", testing::MixedBytes(3000)));
  queued.push_back(Offer("cut.dat", testing::MixedBytes(5000)));
  server_->CutAfter("/cut.dat.bz2", 1000);
  queued.push_back(Offer("after-cut.dat", "never fetched"));
  PublishManifest(Manifest(4, queued, {}));
  const auto refuse = [](const std::string& line) {
    if (line.rfind("ShowStatus Извлекаю refused.dat", 0) == 0) throw Exception("refused");
  };

  std::optional<Lines> one_at_a_time;
  std::optional<Lines> its_reasons;
  std::optional<std::map<std::string, std::string>> its_files;
  for (const int jobs : {1, 2, 3, 8}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    for (const auto& entry : fs::directory_iterator(Path("game"))) fs::remove_all(entry.path());
    fs::create_directories(Path("game/data"));
    WriteFile("game/data/f1.dat", "installed before");
    Lines reasons;
    const Lines lines = Run({.jobs = jobs, .after_each = refuse}, &reasons);
    GaugeShape(lines);
    if (!one_at_a_time) {
      one_at_a_time = lines;
      its_reasons = reasons;
      its_files = GameFiles();
      ASSERT_EQ(reasons.size(), 4u);
      EXPECT_TRUE(Mentions({reasons[0]}, "damaged.dat")) << reasons[0];
      EXPECT_TRUE(Mentions({reasons[1]}, "wrong.dat")) << reasons[1];
      EXPECT_TRUE(Mentions({reasons[2]}, "refused")) << reasons[2];
      EXPECT_TRUE(Mentions({reasons[3]}, "cut.dat")) << reasons[3];
      EXPECT_TRUE(Game("big.dat") == big) << "big.dat is not what was offered";
      EXPECT_EQ(Game("cut.dat.bz2").size(), 1000u) << "the broken download's part stays";
      EXPECT_FALSE(InGame("after-cut.dat"));
      EXPECT_FALSE(InGame("refused.dat"));
      continue;
    }
    EXPECT_EQ(GaugeShape(lines), GaugeShape(*one_at_a_time));
    EXPECT_EQ(reasons, *its_reasons);
    EXPECT_TRUE(GameFiles() == *its_files) << "the game folder differs";
  }
}

TEST_F(UpdateRun, WorkAheadStaysWithinItsBoundAndAFailedDownloadLeavesNoneOfIt) {
  Lines queued;
  for (int i = 0; i < 10; ++i) {
    queued.push_back(Offer("f" + std::to_string(i) + ".dat",
                           testing::MixedBytes(20000, static_cast<unsigned>(i))));
  }
  server_->CutAfter("/f7.dat.bz2", 500);
  PublishManifest(Manifest(2, queued, {}));
  // Two jobs work at most four files ahead of the one being committed. While the view holds the
  // first file, the others are worked on up to that bound, and not past it.
  std::size_t most = 0;
  const auto hold_the_first = [&](const std::string& line) {
    if (line != "ShowStatus Извлекаю f0.dat") return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FilesBeingWorkedOn().size() < 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::this_thread::sleep_for(milliseconds(200));  // time to go too far, if it would
    most = FilesBeingWorkedOn().size();
  };
  Lines reasons;
  Run({.jobs = 2, .after_each = hold_the_first}, &reasons);
  EXPECT_EQ(most, 5u);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions({reasons[0]}, "f7.dat")) << reasons[0];
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(InGame("f" + std::to_string(i) + ".dat")) << i;
  EXPECT_FALSE(InGame("f7.dat"));
  EXPECT_FALSE(InGame("f8.dat"));
  EXPECT_EQ(FilesBeingWorkedOn(), std::set<std::string>{Path("game").string() + "/f7.dat"});
}

// The manifest's size of a file is the bound of its download; one of 3 GiB is a size like any
// other, and the file gauge counts it in units that fit its 32 bits.
TEST_F(UpdateRun, ASizePast2GiBIsASizeAndTheGaugeCountsItInLargerUnits) {
  const std::string line = Offer("archive.pak", testing::MixedBytes(5000));
  const std::size_t compressed = sizes_["archive.pak"];
  PublishManifest(Manifest(2, {line.substr(0, line.rfind('|')) + "|3221225472"}, {}));
  Lines reasons;
  const Lines lines = Run({}, &reasons);
  EXPECT_TRUE(reasons.empty()) << reasons[0];
  EXPECT_EQ(Game("archive.pak"), testing::MixedBytes(5000));
  const auto at = std::find(lines.begin(), lines.end(), "ShowStatus Скачиваю archive.pak");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "SetGaugeMax 0 1610612736");  // in units of 2 bytes
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "SetFileProgress " + std::to_string(compressed / 2)),
      lines.end());
}

// A download that fails for a cause that may pass is tried again after a growing wait, and the log
// says why; a definite failure is not tried again.
TEST_F(UpdateRun, DownloadsThatMayPassAreTriedAgainAndDefiniteFailuresAreNot) {
  platform::SetHttpTimeouts(testing::LoopbackTimeouts(3));
  struct Case {
    std::string name;
    std::function<void(const std::string& url_path)> misbehave;
    std::size_t tries;
    bool installed;
    std::string reason_part;  // of the reason, when it fails
  };
  const Case cases[] = {
      {"cut once",
       [&](const std::string& at) {
         server_->CutAfter(at, 100);
         server_->OnlyFor(at, 1);
       },
       2, true, ""},
      {"busy twice",
       [&](const std::string& at) {
         server_->ErrorStatus(at, 503, "busy");
         server_->OnlyFor(at, 2);
       },
       3, true, ""},
      {"too many requests once",
       [&](const std::string& at) {
         server_->ErrorStatus(at, 429, "slow down");
         server_->OnlyFor(at, 1);
       },
       2, true, ""},
      {"cut every time", [&](const std::string& at) { server_->CutAfter(at, 100); }, 4, false,
       "связь с сервером оборвалась"},
      {"not found", [&](const std::string& at) { server_->ErrorStatus(at, 404, "none"); }, 1, false,
       "404"},
      {"forbidden", [&](const std::string& at) { server_->ErrorStatus(at, 403, "no"); }, 1, false,
       "403"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(n++) + ".dat";
    const std::string content = testing::MixedBytes(3000, static_cast<unsigned>(n));
    PublishManifest(Manifest(2, {Offer(name, content)}, {}));
    c.misbehave("/" + name + ".bz2");
    const std::size_t before = server_->Requests().size();
    Lines reasons;
    Run({.log_folder = "state/" + name}, &reasons);
    std::size_t tries = 0;
    for (std::size_t i = before; i < server_->Requests().size(); ++i) {
      tries += server_->Requests()[i].path == "/" + name + ".bz2" ? 1 : 0;
    }
    EXPECT_EQ(tries, c.tries) << c.name;
    EXPECT_EQ(InGame(name) && Game(name) == content, c.installed) << c.name;
    EXPECT_EQ(reasons.empty(), c.installed) << c.name;
    if (!reasons.empty()) {
      EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    }
    const std::string log = ReadFile("state/" + name + "/updates.log");
    std::size_t retries = 0;
    for (auto at = log.find("повтор: "); at != std::string::npos;
         at = log.find("повтор: ", at + 1)) {
      ++retries;
    }
    EXPECT_EQ(retries, c.tries - 1) << c.name << "\n" << log;
  }
}

// A server that refuses the rest of a cut file (busy, say) fails the line with its answer, and the
// part that came stays for the run after, which asks only for the rest.
TEST_F(UpdateRun, APartialDownloadOutlivesARefusalOfItsRest) {
  const std::string content = testing::MixedBytes(20000, 9);
  PublishManifest(Manifest(2, {}, {Offer("a.dat", content)}));
  server_->CutAfter("/a.dat.bz2", 5000);
  Run({});
  ASSERT_EQ(fs::file_size(Path("game/a.dat.bz2")), 5000u);
  server_->ErrorStatus("/a.dat.bz2", 503, "busy");
  Lines reasons;
  Run({}, &reasons);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "Сервер ответил ошибкой 503")) << reasons[0];
  EXPECT_EQ(fs::file_size(Path("game/a.dat.bz2")), 5000u);
  EXPECT_TRUE(fs::exists(Path("game/a.dat.bz2.tolvane-resume")));
  server_->Heal("/a.dat.bz2");
  const Lines lines = Run({}, &reasons);
  EXPECT_TRUE(reasons.empty());
  EXPECT_TRUE(Game("a.dat") == content);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SetFileProgress 5000"), lines.end());
}

// A mirror needs no trust: it is asked for what the server failed to give, and what it sends is
// checked as anything is.
TEST_F(UpdateRun, AMirrorGivesWhatTheServerFailedToGive) {
  testing::TestServer mirror(Path("www"));
  const std::string a = testing::MixedBytes(2000, 1);
  const std::string b = testing::MixedBytes(2000, 2);
  PublishManifest(Manifest(2, {}, {Offer("a.dat", a), Offer("b.dat", b)}));
  struct Case {
    std::string name;
    std::string url;              // of the server
    std::function<void()> setup;  // of the server's misbehaviour
    std::size_t from_mirror;      // requests the mirror answers
  };
  const Case cases[] = {
      {"the server is down", testing::ClosedPortUrl(), [] {}, 3},
      {"the server lacks one file", server_->Url(""),
       [&] { server_->ErrorStatus("/b.dat.bz2", 404, "none"); }, 1},
  };
  for (const Case& c : cases) {
    fs::remove(Path("game/a.dat"));
    fs::remove(Path("game/b.dat"));
    c.setup();
    const std::size_t before = mirror.Requests().size();
    Lines reasons;
    Run({.url = c.url,
         .log_folder = "state/" + c.name,
         .mirrors = {"http://127.0.0.1:1/", mirror.Url("/")}},
        &reasons);
    EXPECT_TRUE(reasons.empty()) << c.name << ": " << (reasons.empty() ? "" : reasons[0]);
    EXPECT_TRUE(Game("a.dat") == a) << c.name;
    EXPECT_TRUE(Game("b.dat") == b) << c.name;
    EXPECT_EQ(mirror.Requests().size() - before, c.from_mirror) << c.name;
    // Each server that failed is in the log, with the one asked next.
    const std::string log = ReadFile("state/" + c.name + "/updates.log");
    EXPECT_NE(log.find("следующий сервер: " + mirror.Url("/")), std::string::npos) << log;
  }
}

// The bytes a cut left may be of another file than the rest the server sends now (a publish in
// between, on a server that gives no validator): the digest judges, and the file is fetched whole
// once more.
TEST_F(UpdateRun, ATakenUpDownloadThatDoesNotCheckOutIsFetchedWholeOnce) {
  const std::string content = testing::MixedBytes(20000, 7);
  PublishManifest(Manifest(2, {}, {Offer("a.dat", content)}));
  server_->CutAfter("/a.dat.bz2", 5000);
  server_->OnlyFor("/a.dat.bz2", 1);
  Run({});
  ASSERT_EQ(fs::file_size(Path("game/a.dat.bz2")), 5000u);
  WriteFile("game/a.dat.bz2", std::string(5000, 'x'));  // the start of some other file
  const std::size_t before = server_->Requests().size();
  Lines reasons;
  Run({.log_folder = "state"}, &reasons);
  EXPECT_TRUE(reasons.empty()) << reasons[0];
  EXPECT_EQ(Game("a.dat"), content);
  EXPECT_EQ(server_->Requests().size() - before, 3u);  // the manifest, the rest, the whole file
  EXPECT_NE(ReadFile("state/updates.log").find("докачанный файл не прошёл проверку"),
            std::string::npos);
  ExpectNoLeftovers();
}

TEST_F(UpdateRun, BackupsKeepTheReplacedFilesUnderTheirPaths) {
  const std::string map = Offer("data\\maps\\a.dat", "new map");
  const std::size_t manifest = PublishManifest(Manifest(2, {}, {map}));
  WriteFile("game/data/maps/a.dat", "old map");
  EXPECT_EQ(Run({.backup = 1}),
            Expected()
                .InstallsOneFile(manifest, "data\\maps\\a.dat", sizes_["data\\maps\\a.dat"], 2)
                .lines);
  EXPECT_EQ(Game("data/maps/a.dat"), "new map");
  EXPECT_EQ(Game("backup/data/maps/a.dat"), "old map");
}

TEST_F(UpdateRun, CyrillicPathsBecomeLocalNamesAndEncodedUrls) {
  const std::string line = Offer("Сохранения\\файл 1.dat", "данные");
  const std::size_t manifest = PublishManifest(Manifest(1, {}, {line}));
  const std::string path = "Сохранения\\файл 1.dat";
  EXPECT_EQ(Run({}), Expected().InstallsOneFile(manifest, path, sizes_[path], 1).lines);
  // Linux names files in UTF-8; Windows keeps the manifest's Windows-1251 bytes.
  const std::string local = "Сохранения/файл 1.dat";
  EXPECT_EQ(Game(platform::kUtf8FileNames ? local : Utf8ToCp1251(local)), "данные");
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
  EXPECT_EQ(ReadFile("etc/hosts"),
            "127.0.0.1\tlocalhost\r\n#-------- Added by Tolvane Updater --------\r\n"
            "10.0.0.1\tlogin.example\r\n#-----------------\r\n");
}

TEST_F(UpdateRun, EachRunWritesABlockOfTheLogWithItsCountsAndReasons) {
  const std::string good = Offer("good.dat", "new good");
  std::string bad = Offer("bad.dat", "new bad");
  bad = "bad.dat|" + Md5Of("something else") + "|" + std::to_string(sizes_["bad.dat"]);
  PublishManifest(Manifest(4, {good, bad}, {}));
  Run({.url = "http://player:secret@127.0.0.1:" + std::to_string(server_->Port()) + "/",
       .log_folder = "state"});
  const std::string log = ReadFile("state/updates.log");
  for (const std::string& part :
       Lines{"обновление папки " + Path("game").string(),
             "сервер http://127.0.0.1:", "ревизия списка: 4",
             "проверено файлов: 2, в очереди: 2, установлено: 1, не удалось: 1",
             "причина: Скачанный файл bad.dat не совпадает со списком обновлений",
             "итог: Обновление не удалось!"}) {
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  }
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  Run({.log_folder = "state"});
  const std::string twice = ReadFile("state/updates.log");
  EXPECT_EQ(twice.rfind("== ", 0), 0u);
  EXPECT_NE(twice.find("\n== ", log.size() - 1), std::string::npos) << "a second block follows";

  // A log that cannot be written leaves the run as it is.
  WriteFile("blocked", "a file where the log folder would be");
  Lines reasons;
  Run({.log_folder = "blocked/state"}, &reasons);
  EXPECT_EQ(reasons.size(), 1u);
}

TEST_F(UpdateRun, ASecondRunOnTheSameFolderEndsAtOnceWithItsReason) {
  const std::string map = Offer("a.dat", "a map");
  const std::size_t manifest = PublishManifest(Manifest(2, {}, {map}));
  WriteFile("game/tolvane.lock", "");  // left by a run that died: no obstacle
  platform::FileLock other_run;
  ASSERT_EQ(other_run.TryLock(Path("game/tolvane.lock").string()), 0);
  Lines reasons;
  EXPECT_EQ(Run({}, &reasons), Expected().Then("LockButtons").End("Обновление не удалось!").lines);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "Другое обновление этой папки игры уже идёт")) << reasons[0];
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_FALSE(InGame("a.dat"));

  other_run = platform::FileLock();
  EXPECT_EQ(Run({}), Expected().InstallsOneFile(manifest, "a.dat", sizes_["a.dat"], 2).lines);
}

TEST_F(UpdateRun, WithATrustedKeyASignedManifestInstallsLikeAnUnsignedOne) {
  const testing::TestSigner signer;
  const std::string map = Offer("a.dat", "a map");
  const std::string text = Manifest(2, {}, {map});
  const std::size_t manifest = PublishManifest(text);
  const Lines expected = Expected().InstallsOneFile(manifest, "a.dat", sizes_["a.dat"], 2).lines;
  for (const bool prehashed : {true, false}) {
    fs::remove(Path("game/a.dat"));
    WriteFile("www/files.lst.bz2.minisig",
              signer.Sign(ReadFile("www/files.lst.bz2"), "timestamp:1 rev:2", prehashed));
    Lines reasons;
    EXPECT_EQ(Run({.keys = signer.PublicKeyLine()}, &reasons), expected) << prehashed;
    EXPECT_TRUE(reasons.empty()) << reasons[0];
    EXPECT_EQ(Game("a.dat"), "a map");
  }
}

// What someone between the player and the server, or on the server, might send instead: none of it
// changes anything, and each says why.
TEST_F(UpdateRun, WithATrustedKeyNothingElseChangesAnything) {
  const testing::TestSigner signer;
  const testing::TestSigner stranger;
  const std::string map = Offer("a.dat", "a map");
  const auto manifest = [&map](int revision) {
    return "[settings]\r\nRev|" + std::to_string(revision) +
           "\r\nModHosts|1\r\n[/settings]\r\n[hosts]\r\n10.0.0.1|login.example\r\n[/hosts]\r\n"
           "[self]\r\nU.exe|" +
           Md5Of("evil") + "|10\r\n[/self]\r\n[files_critical]\r\n" + map +
           "\r\n[/files_critical]\r\n";
  };
  const auto compressed = [](const std::string& text) {
    return testing::Bzip2Compress(Utf8ToCp1251(text));
  };
  struct Case {
    std::string name;
    std::string served;     // the compressed manifest served
    std::string signature;  // empty: none is served
    std::string reason_part;
  };
  const std::string good = compressed(manifest(6));
  const Case cases[] = {
      {"no signature", good, "", "Сервер не отдал подпись списка обновлений"},
      {"changed after signing", compressed(manifest(7)), signer.Sign(good, "rev:6"),
       "Подпись не подходит к списку обновлений"},
      {"signed by an unknown key", good, stranger.Sign(good, "rev:6"),
       "подписан неизвестным ключом"},
      {"the signature of another file", good, signer.Sign("another file", "rev:6"),
       "Подпись не подходит к списку обновлений"},
      {"a signature that is none", good, "untrusted comment: x\nnot base64\n", "испорчена"},
      {"an older signed manifest", compressed(manifest(3)),
       signer.Sign(compressed(manifest(3)), "rev:3"), "Сервер отдал старый список обновлений"},
      {"an expired manifest", good, signer.Sign(good, "rev:6 expires:1000"),
       "Срок действия подписанного списка обновлений истёк"},
  };
  WriteFile("game/U.exe", "the launcher");
  for (const Case& c : cases) {
    WriteFile("www/files.lst.bz2", c.served);
    fs::remove(Path("www/files.lst.bz2.minisig"));
    if (!c.signature.empty()) WriteFile("www/files.lst.bz2.minisig", c.signature);
    Lines reasons;
    const Lines lines = Run({.at_revision = 5, .keys = signer.PublicKeyLine()}, &reasons);
    EXPECT_EQ(lines.back(), "UnlockButtons") << c.name;
    EXPECT_EQ(lines[lines.size() - 2], "ShowStatus Обновление не удалось!") << c.name;
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    EXPECT_FALSE(InGame("a.dat")) << c.name;
    EXPECT_EQ(Game("U.exe"), "the launcher") << c.name;
    EXPECT_EQ(ReadFile("etc/hosts"), "127.0.0.1\tlocalhost\n") << c.name;
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("Store", 0) == 0;
    })) << c.name;
    EXPECT_FALSE(InGame("files.lst.bz2")) << c.name;
  }
  // A signature file without end is cut at its cap.
  fs::remove(Path("www/files.lst.bz2.minisig"));
  WriteFile("www/files.lst.bz2", good);
  server_->Endless("/files.lst.bz2.minisig");
  Lines reasons;
  Run({.at_revision = 5, .keys = signer.PublicKeyLine()}, &reasons);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "longer than a signature file can be")) << reasons[0];
}

}  // namespace
}  // namespace tolvane
