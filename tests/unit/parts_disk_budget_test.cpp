// Files made by their parts on several threads at once share the run's one disk budget: each
// promises its whole size before it writes, so together they never take the disk below its floor,
// a file that does not fit fails with the disk's reserve while the others are made, and a
// download beside them (from a loopback server) leaves what they were promised.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "delta/delta_plan.h"
#include "delta/local_chunks.h"
#include "run/install_route.h"
#include "run/queued_file.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/served_sandbox.h"
#include "texts/failure_reasons.h"
#include "transfer/transfers.h"
#include "util/cp1251.h"
#include "util/disk_floor.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kFloor = 64 * kMiB;

class PartsDiskBudget : public testing::ServedSandbox {
 protected:
  // A file of the game whose new content is all in the player's copy: nothing is fetched, and
  // making it writes its whole size beside the target.
  std::unique_ptr<FileWork> WorkOn(const std::string& name, std::size_t size, std::uint64_t seed,
                                   DiskBudget& disk) {
    const std::string content = testing::RandomBytes(size, seed);
    WriteFile("game/" + name, content);
    const std::string target = Path("game/" + name).string();
    auto plan = std::make_shared<delta::DeltaPlan>();
    plan->file_size = size;
    plan->index.file_size = size;
    EXPECT_TRUE(chunking::ChunkFile(target, [&](const chunking::ChunkSpan& span) {
      plan->index.chunks.push_back({.hash = span.hash, .length = span.length});
    }));
    plan->local = *delta::LocalChunks::Of(target);
    auto work = std::make_unique<FileWork>(QueuedFile{.path = name,
                                                      .digest = testing::Md5Of(content),
                                                      .target = target,
                                                      .url = {},
                                                      .disk = &disk,
                                                      .delta = plan});
    work->route.at = InstallRoute::At::kFetched;  // its parts: none to fetch
    contents_.push_back(content);
    return work;
  }

  // What the made files and the download take of the disk now: a disk of `free` bytes shows
  // that much less.
  std::uint64_t Made() const {
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(Path("game"))) {
      const fs::path extension = entry.path().extension();
      if (extension == ".tolvane-new" || extension == ".bz2") bytes += fs::file_size(entry.path());
    }
    return bytes;
  }

  std::vector<std::string> contents_;
};

// Each file's first write waits until every file has asked for its room (or ended), so that all
// of them look at the disk before any byte of another is there: exactly where a file that looked
// only at the free space for itself took what the others were about to write.
TEST_F(PartsDiskBudget, FilesMadeAtOnceKeepTheFloorTogetherAndTheOneThatDoesNotFitSaysSo) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;     // of the files made at once
    std::optional<std::uint64_t> room;  // free above the floor; none: the system cannot tell
    std::size_t made;                   // files that fit
    std::size_t download = 0;           // bytes of a download beside them; 0: none
    FetchResult::End downloaded = FetchResult::End::kComplete;
  };
  const Case cases[] = {
      {"three that fit together", {2 * kMiB, 2 * kMiB, 2 * kMiB}, 7 * kMiB, 3},
      {"three where only one fits beside the others", {3 * kMiB, 3 * kMiB, 3 * kMiB}, 5 * kMiB, 1},
      {"three where two fit", {2 * kMiB, 2 * kMiB, 2 * kMiB}, 5 * kMiB, 2},
      {"one larger than the room alone", {6 * kMiB}, 5 * kMiB, 0},
      {"a disk whose free space the system cannot tell", {3 * kMiB, 3 * kMiB}, std::nullopt, 2},
      // It looks after the file has promised its room: 5 MiB free less 3 promised leave the
      // download less than its 1 MiB look-ahead once it holds 2 MiB.
      {"a download beside a file made leaves the file's room",
       {3 * kMiB},
       5 * kMiB,
       1,
       3 * kMiB,
       FetchResult::End::kDiskFloor},
      {"a download beside a file made, with room for both",
       {2 * kMiB},
       7 * kMiB,
       1,
       2 * kMiB,
       FetchResult::End::kComplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("game"));
    fs::create_directories(Path("game"));
    WriteFile("outside/victim", "precious");
    contents_.clear();
    DiskBudget disk(kFloor, [&](const std::string&) -> std::optional<std::uint64_t> {
      if (!c.room) return std::nullopt;
      return kFloor + *c.room - Made();
    });
    std::vector<std::unique_ptr<FileWork>> works;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      works.push_back(WorkOn("f" + std::to_string(i) + ".dat", c.sizes[i], i + 1, disk));
    }
    std::latch asked(static_cast<std::ptrdiff_t>(works.size() + (c.download > 0 ? 1 : 0)));
    // The files write nothing until the download has ended, so that it sees every promise whole.
    std::latch download_ended(c.download > 0 ? 1 : 0);
    std::vector<std::thread> threads;
    for (const auto& work : works) {
      threads.emplace_back([&asked, &download_ended, work = work.get()] {
        bool arrived = false;
        const auto arrive = [&] {
          if (!arrived) {
            asked.arrive_and_wait();
            download_ended.wait();
          }
          arrived = true;
        };
        ExtractionStep(*work, 1, [&](std::int64_t) { arrive(); });
        arrive();
      });
    }
    FetchResult fetched;
    if (c.download > 0) {
      WriteFile("www/incoming.bin", testing::RandomBytes(c.download, 99));
      threads.emplace_back([&] {
        bool arrived = false;
        // Its first look at the disk comes once every file has asked for its room.
        const auto arrive = [&](std::int64_t) {
          if (!arrived) asked.arrive_and_wait();
          arrived = true;
        };
        fetched = FetchFile({.url = server_->Url("/incoming.bin"),
                             .local_path = Path("game/incoming.bz2").string(),
                             .disk = &disk},
                            {.begun = arrive});
        arrive(0);  // an answer that never began
        download_ended.count_down();
      });
    }
    for (std::thread& thread : threads) thread.join();
    if (c.download > 0) {
      EXPECT_EQ(fetched.end, c.downloaded) << FetchFailureText(fetched);
      EXPECT_EQ(fs::exists(Path("game/incoming.bz2")), c.downloaded == FetchResult::End::kComplete)
          << "a download stopped at the floor is removed";
    }

    std::size_t made = 0;
    for (std::size_t i = 0; i < works.size(); ++i) {
      const FileWork& work = *works[i];
      if (work.prepared.outcome == PreparedFile::Outcome::kReady) {
        ++made;
        EXPECT_EQ(ReadFile("game/" + work.file.path + ".tolvane-new"), contents_[i]);
        continue;
      }
      EXPECT_EQ(work.prepared.outcome, PreparedFile::Outcome::kFailed) << work.file.path;
      EXPECT_EQ(work.prepared.reason.kind, ReasonKind::kDiskReserveReached) << work.file.path;
      EXPECT_NE(Cp1251ToUtf8(ReasonText(work.prepared.reason)).find(work.file.path),
                std::string::npos)
          << Cp1251ToUtf8(ReasonText(work.prepared.reason));
      EXPECT_NE(NextStep(work.route), InstallStep::kFetchAgain)
          << "the whole file needs the same room";
      EXPECT_FALSE(fs::exists(work.file.Fresh())) << work.file.path;
      EXPECT_FALSE(fs::exists(work.file.Download())) << work.file.path;
      EXPECT_EQ(ReadFile("game/" + work.file.path), contents_[i]) << "the copy stays";
    }
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(ReadFile("outside/victim"), "precious");
    if (c.room) {
      EXPECT_LE(Made(), *c.room) << "the floor was kept";
      // Every promise was given back: the room left is there whole for the next file.
      EXPECT_TRUE(disk.Take(Path("game").string(), *c.room - Made()));
    }
  }
}

}  // namespace
}  // namespace tolvane
