#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"
#include "util/errors.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::Expected;
using testing::Lines;
using testing::Md5Of;
using testing::Mentions;
using testing::UpdateRun;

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

// An operator's tree need not come from our publisher: files compressed as joined streams, as
// pbzip2 writes them (a stream per block) and as `cat` makes them, install like any other.
TEST_F(UpdateRun, FilesOfJoinedStreamsInstall) {
  const std::string large = testing::MixedBytes(3000000, 5);
  std::string per_block;
  for (std::size_t at = 0; at < large.size(); at += 100000) {
    per_block += testing::Bzip2Compress(large.substr(at, 100000), 1);
  }
  struct Case {
    std::string path;
    std::string content;
    std::string compressed;
  };
  std::vector<Case> cases = {
      {"data\\per_block.pak", large, per_block},
      {"data\\joined.txt", "first half, second half",
       testing::Bzip2Compress("first half, ") + testing::Bzip2Compress("second half", 3)},
  };
#ifndef _WIN32
  WriteFile("pbzip2-input", large);
  const std::string command = "pbzip2 -c -b1 -p2 '" + Path("pbzip2-input").string() + "' > '" +
                              Path("pbzip2-output").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  cases.push_back({"data\\pbzip2.pak", large, ReadFile("pbzip2-output")});
#endif
  Lines normal;
  for (const Case& c : cases) {
    std::string served = c.path;
    std::replace(served.begin(), served.end(), '\\', '/');
    WriteFile("www/" + served + ".bz2", c.compressed);
    normal.push_back(c.path + "|" + Md5Of(c.content) + "|" + std::to_string(c.compressed.size()));
  }
  PublishManifest(Manifest(2, {}, normal));
  Lines reasons;
  Run({}, &reasons);
  EXPECT_EQ(reasons, Lines{});
  for (const Case& c : cases) {
    std::string local = c.path;
    std::replace(local.begin(), local.end(), '\\', '/');
    EXPECT_TRUE(Game(local) == c.content) << c.path;
  }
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
// The queue's bytes reach the view as they come, before the file's turn to be committed ends, and
// every run ends with the word for what it did.
TEST_F(UpdateRun, TheQueuesBytesAreToldAsTheyComeAndEveryRunEndsWithItsOutcome) {
  const std::string line = Offer("data\\big.pak", testing::MixedBytes(3000000, 7));
  const std::int64_t size = static_cast<std::int64_t>(sizes_["data\\big.pak"]);
  PublishManifest(Manifest(2, {}, {line}));
  server_->Hold("/data/big.pak.bz2", 100000);
  // The hold lasts until the view has been told: however long a loaded machine takes for that, it
  // is no stall.
  platform::HttpTimeouts patient = testing::LoopbackTimeouts(0, std::chrono::seconds(60));
  patient.floor_window = std::chrono::seconds(60);
  platform::SetHttpTimeouts(patient);
  testing::RecordingView view;
  std::optional<testing::RecordingView::Told> held;
  view.after_count = [&](const QueueCount& count) {
    if (held || count.done == 0) return;
    held = view.queue_counts.back();
    server_->Release("/data/big.pak.bz2");
  };
  Lines reasons;
  Run({.view = &view}, &reasons);
  EXPECT_EQ(reasons, Lines{});
  ASSERT_TRUE(held) << "nothing was told while the file was held";
  EXPECT_EQ(held->count.total, size);
  EXPECT_GE(held->count.done, 100000);
  EXPECT_LT(held->count.done, size);
  const Lines before(view.lines.begin(),
                     view.lines.begin() + static_cast<std::ptrdiff_t>(held->after_lines));
  EXPECT_EQ(std::count(before.begin(), before.end(), "SetTotalProgress 1"), 0)
      << "told only once the line was committed";
  EXPECT_EQ(view.queue, (QueueCount{.total = size, .done = size}));
  ASSERT_TRUE(view.summary);
  EXPECT_EQ(view.summary->outcome, RunSummary::Outcome::kUpdated);
  EXPECT_EQ(view.summary->installed, 1);
  EXPECT_EQ(view.summary->bytes, size);

  struct Case {
    const char* what;
    std::function<void()> before;
    RunSummary::Outcome outcome;
  };
  const Case cases[] = {
      {"nothing to change", [] {}, RunSummary::Outcome::kUpToDate},
      {"a file the server no longer has",
       [&] {
         fs::remove(Path("game/data/big.pak"));
         fs::remove(Path("www/data/big.pak.bz2"));
       },
       RunSummary::Outcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    testing::RecordingView next;
    Run({.full_check = true, .at_revision = 2, .view = &next});
    ASSERT_TRUE(next.summary);
    EXPECT_EQ(next.summary->outcome, c.outcome);
    EXPECT_EQ(next.summary->installed, 0);
  }
}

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
  constexpr int kFiles = 20;
  constexpr int kCut = 18;
  Lines queued;
  for (int i = 0; i < kFiles; ++i) {
    queued.push_back(Offer("f" + std::to_string(i) + ".dat",
                           testing::MixedBytes(20000, static_cast<unsigned>(i))));
  }
  server_->CutAfter("/f" + std::to_string(kCut) + ".dat.bz2", 500);
  PublishManifest(Manifest(2, queued, {}));
  // Two jobs work at most sixteen files ahead of the one being committed. While the view holds the
  // first file, the others are worked on up to that bound, and not past it.
  constexpr std::size_t kBound = 1 + 16;
  std::size_t most = 0;
  const auto hold_the_first = [&](const std::string& line) {
    if (line != "ShowStatus Извлекаю f0.dat") return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FilesBeingWorkedOn().size() < kBound && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::this_thread::sleep_for(milliseconds(200));  // time to go too far, if it would
    most = FilesBeingWorkedOn().size();
  };
  Lines reasons;
  Run({.jobs = 2, .after_each = hold_the_first}, &reasons);
  EXPECT_EQ(most, kBound);
  const std::string cut = "f" + std::to_string(kCut) + ".dat";
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions({reasons[0]}, cut)) << reasons[0];
  for (int i = 0; i < kCut; ++i) EXPECT_TRUE(InGame("f" + std::to_string(i) + ".dat")) << i;
  EXPECT_FALSE(InGame(cut));
  EXPECT_FALSE(InGame("f" + std::to_string(kCut + 1) + ".dat"));
  EXPECT_EQ(FilesBeingWorkedOn(), std::set<std::string>{Path("game").string() + "/" + cut});
}

}  // namespace
}  // namespace tolvane
