#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bzip2/extraction.h"
#include "platform/files.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/peak_memory.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"
#include "texts/quantities.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::Lines;
using testing::Md5Of;
using testing::Mentions;
using testing::UpdateRun;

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
    // The reserve: the disk's free space right before the run plus this (less: the room the run
    // has); none: the default. Taken then, not once for every row, because other tests write to
    // and free the same disk meanwhile.
    std::optional<std::int64_t> reserve_over_free{};
    int jobs = 0;
    std::function<void(const std::string& line)> after_each{};  // of the view
    std::vector<std::string> mirrors{};
  };
  const Case cases[] = {
      {"a body past its size", [&] { WriteFile("www/a.dat.bz2", served + std::string(5000, 'x')); },
       "больше " + SizeText(static_cast<std::int64_t>(served.size())) + ", чем там может быть"},
      {"a manifest without end", [&] { server_->Endless("/files.lst.bz2"); },
       "для списка обновлений"},
      {"a body that drips below the floor speed",
       [&] { server_->Drip("/a.dat.bz2", 8, milliseconds(200)); }, "слишком медленно", false, true},
      {"a .bz2 bomb",
       [&] {
         publish(listing({"a.dat|" + Md5Of(content) + "|" + std::to_string(bomb.size())}));
         WriteFile("www/a.dat.bz2", bomb);
       },
       "свободного места", false, false, -(48 << 20)},
      {"a manifest bomb", [&] { publish(bomb); }, "после распаковки больше 256,0 МБ"},
      {"a body without end under a size that allows a terabyte",
       [&] {
         publish(listing({"a.dat|" + Md5Of(content) + "|1099511627776"}));
         server_->Endless("/a.dat.bz2");
       },
       // More room than the memory bound, so that a run that held the body would cross it.
       "свободного места", false, false, -(128 << 20)},
      {"a disk already below the reserve", [] {}, "", true, false, 1 << 30},
      {"a redirect of the manifest to file://",
       [&] { server_->Redirect("/files.lst.bz2", "file://" + Path("outside/victim").string()); },
       "перенаправил запрос"},
      {"a redirect of a file to ftp://",
       [&] { server_->Redirect("/a.dat.bz2", "ftp://127.0.0.1:1/a.dat.bz2"); },
       "перенаправил запрос"},
      {"a manifest of two million lines", [&] { publish(two_million_lines); },
       "длиннее 500000 строк"},
      {"a NUL byte that would cut a path short",
       [&] { publish(listing({std::string("a.dat\0x|", 8) + Md5Of("x") + "|10"})); },
       "путь ведёт за пределы папки игры"},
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
    std::uint64_t reserve = kDefaultDiskReserve;
    if (c.reserve_over_free) {
      const std::optional<std::uint64_t> free_now = platform::FreeDiskSpace(Root());
      ASSERT_TRUE(free_now) << c.name;
      reserve =
          static_cast<std::uint64_t>(static_cast<std::int64_t>(*free_now) + *c.reserve_over_free);
    }
    const std::int64_t peak_before = testing::ResetPeakMemory();
    Lines reasons;
    // Every chunk of a body steps the file gauge; written down one by one, the steps of a body
    // without end would be the test's memory, not the run's.
    const Lines lines = Run({.disk_reserve = reserve, .every_file_step = false}, &reasons);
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

#ifndef _WIN32
// Every name a run writes, planted as a link to a file outside the game folder, a link to a file
// not there yet, a second name (hard link) of that file, or a pipe: the run installs its file as
// if nothing stood there, and the file outside stays as it was, or is not made. (Links and pipes
// take rights on Windows that a player lacks.)
TEST_F(UpdateRun, EveryFileARunWritesIsMadeAnewNeverThroughALinkOrAPipe) {
  const std::string content = testing::MixedBytes(20000, 9);
  const std::string line = Offer("a.dat", content);
  struct Name {
    std::string path;          // in the sandbox
    bool after_a_cut = false;  // planted where a cut download left its partial file and record
  };
  const Name names[] = {
      {"game/a.dat.bz2", true},   {"game/a.dat.bz2.tolvane-resume", true},
      {"game/a.dat.tolvane-new"}, {"game/files.lst.bz2"},
      {"game/files.lst"},         {"game/backup/a.dat"},
      {"game/tolvane.lock"},      {"logs/updates.log"},
  };
  struct Plant {
    std::string kind;
    std::function<void(const fs::path& victim, const fs::path& name)> make;
  };
  const Plant plants[] = {
      {"link", [](const fs::path& v, const fs::path& n) { fs::create_symlink(v, n); }},
      {"link to nothing",
       [](const fs::path& v, const fs::path& n) { fs::create_symlink(v.string() + ".new", n); }},
      {"hard link", [](const fs::path& v, const fs::path& n) { fs::create_hard_link(v, n); }},
      {"pipe", [](const fs::path&, const fs::path& n) { ASSERT_EQ(::mkfifo(n.c_str(), 0644), 0); }},
  };
  PublishManifest(Manifest(3, {}, {line}));
  for (const Name& name : names) {
    for (const Plant& plant : plants) {
      const std::string what = name.path + " as a " + plant.kind;
      // The run's current folder is the game folder: it is emptied, not made anew.
      for (const auto& entry : fs::directory_iterator(Path("game"))) fs::remove_all(entry.path());
      fs::create_directories(Path("game/backup"));
      fs::create_directories(Path("logs"));
      WriteFile("outside/victim", "precious");
      if (name.after_a_cut) {
        server_->CutAfter("/a.dat.bz2", 5000);
        Run({});
        server_->Heal("/a.dat.bz2");
        ASSERT_TRUE(fs::exists(Path("game/a.dat.bz2.tolvane-resume"))) << what;
      }
      fs::remove(Path(name.path));
      plant.make(Path("outside/victim"), Path(name.path));
      Lines reasons;
      const Lines lines = Run({.full_check = true, .backup = 1, .log_folder = "logs"}, &reasons);
      EXPECT_EQ(lines.back(), "UnlockButtons") << what;
      EXPECT_TRUE(reasons.empty()) << what << ": " << reasons[0];
      EXPECT_EQ(Game("a.dat"), content) << what;
      EXPECT_EQ(ReadFile("outside/victim"), "precious") << what;
      EXPECT_FALSE(fs::exists(Path("outside/victim.new"))) << what;
    }
  }
}
// A link planted at the backup folder or at a folder inside it would take the copy of the file
// being replaced to the file outside that it points to. The backups are never written through
// one: the run (while the backups are made anew) or the line refuses, naming the link, and the
// file outside stays as it was. A link to a backup file itself is replaced by the copy, and a link
// inside a tree that is made anew goes with the tree.
TEST_F(UpdateRun, ABackupFolderPlantedAsALinkIsNeverWrittenThrough) {
  const std::string content = testing::MixedBytes(3000, 5);
  PublishManifest(Manifest(3, {Offer("system\\bin\\game.exe", content)}, {}));
  struct Case {
    std::string name;
    std::string link;             // in the game folder
    bool revision_moves;          // the backups are made anew
    std::string refused_at = {};  // the link the reason names; empty: the file installs
  };
  const Case cases[] = {
      {"the backup folder, made anew", "backup", true, "backup"},
      {"the backup folder, on a run of the critical files", "backup", false, "backup"},
      {"a folder inside it", "backup/system", false, "backup\\system"},
      {"a folder deeper down", "backup/system/bin", false, "backup\\system\\bin"},
      {"a folder inside a tree made anew", "backup/system", true},
      {"the backup file", "backup/system/bin/game.exe", false},
  };
  for (const Case& c : cases) {
    // The run's current folder is the game folder: it is emptied, not made anew.
    for (const auto& entry : fs::directory_iterator(Path("game"))) fs::remove_all(entry.path());
    fs::remove_all(Path("outside"));
    WriteFile("outside/system/bin/game.exe", "precious");
    WriteFile("game/system/bin/game.exe", "installed");
    fs::create_directories(Path("game/" + c.link).parent_path());
    // Each link points to the same place outside as its folder of the game.
    fs::create_symlink(Path("outside") / fs::path(c.link).lexically_relative("backup"),
                       Path("game/" + c.link));
    const std::map<std::string, std::string> outside = FilesOutsideTheGame();
    Lines reasons;
    const Lines lines = Run({.at_revision = c.revision_moves ? 2 : 3, .backup = 1}, &reasons);
    EXPECT_EQ(lines.back(), "UnlockButtons") << c.name;
    EXPECT_EQ(FilesOutsideTheGame(), outside) << c.name;
    EXPECT_EQ(ReadFile("outside/system/bin/game.exe"), "precious") << c.name;
    if (c.refused_at.empty()) {
      EXPECT_TRUE(reasons.empty()) << c.name << ": " << reasons[0];
      EXPECT_EQ(Game("system/bin/game.exe"), content) << c.name;
      EXPECT_FALSE(fs::is_symlink(Path("game/" + c.link))) << c.name;
      EXPECT_EQ(Game("backup/system/bin/game.exe"), "installed") << c.name;
    } else {
      EXPECT_EQ(reasons.size(), 1u) << c.name;
      EXPECT_TRUE(Mentions(reasons, ": " + c.refused_at + " — ссылка, а не обычная папка"))
          << c.name << ": " << (reasons.empty() ? "" : reasons[0]);
      EXPECT_EQ(lines[lines.size() - 2], "ShowStatus Обновление не удалось!") << c.name;
      EXPECT_EQ(Game("system/bin/game.exe"), "installed") << c.name;
      EXPECT_FALSE(InGame("system/bin/game.exe.tolvane-new")) << c.name;
    }
  }
}
#endif

}  // namespace
}  // namespace tolvane
