#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bzip2/bzip2_stream.h"
#include "platform/files.h"
#include "run/run_downloads.h"
#include "support/bzip2_data.h"
#include "support/sandbox.h"
#include "support/worker_harness.h"

namespace tolvane {
namespace {

using testing::ErrorText;
using testing::RecordingView;
using testing::RunOnWorker;
using testing::ScriptedWorker;

class Extraction : public testing::Sandbox {
 protected:
  // Extracts `name`.bz2 into `name` on a worker with the given bounds (the run's disk floor and
  // the largest output); returns the error text ("" for success).
  std::string Extract(const std::string& name, std::uint64_t disk_reserve = 0,
                      std::int64_t max_output = -1, FreeSpaceOf free_space = {}) {
    return ErrorText(RunOnWorker(view_, [&](ScriptedWorker& worker) {
      worker.disk.SetFloor(disk_reserve);  // the floor a run sets from its reserve
      if (free_space) worker.disk.MeasureWith(free_space);
      ExtractBz2File(worker, Path(name + ".bz2").string(), Path(name).string(), max_output);
    }));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  RecordingView view_;
};

TEST_F(Extraction, WritesTheDataDeletesTheSourceAndPutsTheGaugeBackToZero) {
  const std::string data = testing::MixedBytes(200000);
  const std::string compressed = testing::Bzip2Compress(data);
  WriteFile("a.dat.bz2", compressed);
  WriteFile("a.dat", "old content");
  EXPECT_EQ(Extract("a.dat"), "");
  EXPECT_EQ(ReadFile("a.dat"), data);
  EXPECT_FALSE(Exists("a.dat.bz2"));

  // One refill of the compressed data (it is smaller than 64 KiB per read): the gauge runs from 0
  // to the compressed size and goes back to 0.
  ASSERT_GE(view_.lines.size(), 3u);
  EXPECT_EQ(view_.lines.front(), "SetGaugeMax 0 " + std::to_string(compressed.size()));
  EXPECT_EQ(view_.lines[view_.lines.size() - 2],
            "SetFileProgress " + std::to_string(compressed.size()));
  EXPECT_EQ(view_.lines.back(), "SetFileProgress 0");
  EXPECT_TRUE(view_.all_on_main_thread);
}

TEST_F(Extraction, FailuresDeleteTheSourceAndReportTheLibrarysCode) {
  const std::string data = testing::MixedBytes(150000);
  const std::string valid = testing::Bzip2Compress(data);
  std::string damaged = valid;
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    std::string name;
    std::string compressed;
    std::string error;
  };
  const Case cases[] = {
      {"error page", "<html><body>404 Not Found</body></html>", "error -5"},
      {"damaged", damaged, "error -4"},
      {"trailing data", valid + "garbage", "error -1"},
      {"a second stream cut short", valid + testing::Bzip2Compress("x").substr(0, 12), "error -7"},
      {"cut transfer", valid.substr(0, valid.size() / 2), "error -7"},
      {"empty download", "", "error -7"},
  };
  for (const Case& c : cases) {
    WriteFile("f.bz2", c.compressed);
    EXPECT_EQ(Extract("f"), c.error) << c.name;
    EXPECT_FALSE(Exists("f.bz2")) << c.name;
    EXPECT_TRUE(Exists("f")) << c.name;
    EXPECT_EQ(view_.lines.back(), "SetFileProgress 0") << c.name;
  }
}

TEST_F(Extraction, TrailingDataKeepsWhatWholeBlocksHadWritten) {
  const std::string data = testing::MixedBytes(150000);
  WriteFile("f.bz2", testing::Bzip2Compress(data) + "x");
  EXPECT_EQ(Extract("f"), "error -1");
  EXPECT_EQ(ReadFile("f"), data.substr(0, 2 * 65536));
}

// A few KiB that would expand to 4.4 GB stop near the bound that is closer: the disk's reserve of
// free space (here 48 MiB above the floor) or the largest output the caller allows.
TEST_F(Extraction, ABombStopsAtTheDisksReserveOrTheLargestOutput) {
  const std::string bomb = testing::Bzip2Bomb(100);
  ASSERT_LT(bomb.size(), 8u << 10);
  // A disk of the test's own: 48 MiB above a floor of 1 GiB before the bomb, less what it wrote.
  // The machine's disk, which other tests fill and free meanwhile, would move the bound.
  constexpr std::uint64_t kFloor = 1u << 30;
  const FreeSpaceOf free = [this](const std::string&) -> std::optional<std::uint64_t> {
    std::error_code error;
    const std::uintmax_t written = std::filesystem::file_size(Path("bomb"), error);
    return kFloor + (48u << 20) - (error ? 0 : written);
  };
  struct Case {
    std::string name;
    std::uint64_t disk_reserve;
    std::int64_t max_output;
    std::string error;
    std::uintmax_t most_written;
  };
  const Case cases[] = {
      {"the disk's reserve", kFloor, -1,
       "less than " + std::to_string(kFloor) + " bytes would be left on the disk", 128u << 20},
      {"the largest output", 0, 1 << 20, "the output is larger than 1048576 bytes", 1u << 20},
  };
  for (const Case& c : cases) {
    WriteFile("bomb.bz2", bomb);
    EXPECT_EQ(Extract("bomb", c.disk_reserve, c.max_output, free), c.error) << c.name;
    EXPECT_LE(std::filesystem::file_size(Path("bomb")), c.most_written) << c.name;
    EXPECT_FALSE(Exists("bomb.bz2")) << c.name;
    EXPECT_EQ(view_.lines.back(), "SetFileProgress 0") << c.name;
  }
}

TEST_F(Extraction, EmptyFileCompressedGivesAnEmptyTarget) {
  WriteFile("e.bz2", testing::Bzip2Compress(""));
  EXPECT_EQ(Extract("e"), "");
  EXPECT_TRUE(Exists("e"));
  EXPECT_EQ(ReadFile("e"), "");
}

TEST_F(Extraction, AMissingSourceCreatesAndDeletesNothing) {
  WriteFile("keep", "old");
  const std::string error = Extract("keep");
  EXPECT_NE(error.find("Cannot open file"), std::string::npos) << error;
  EXPECT_EQ(ReadFile("keep"), "old");
  EXPECT_TRUE(view_.lines.empty());
  EXPECT_EQ(Extract("new"),
            "Cannot open file \"" + Path("new.bz2").string() + "\". " + testing::NoSuchFileText());
  EXPECT_FALSE(Exists("new"));
}

TEST_F(Extraction, ATargetThatCannotBeCreatedStillDeletesTheSource) {
  WriteFile("dir.bz2", testing::Bzip2Compress("x"));
  std::filesystem::create_directory(Path("dir"));
  EXPECT_NE(Extract("dir").find("Cannot create file"), std::string::npos);
  EXPECT_FALSE(Exists("dir.bz2"));
  EXPECT_TRUE(std::filesystem::is_directory(Path("dir")));
}

TEST_F(Extraction, AnErrorOfTheWindowStopsTheExtraction) {
  WriteFile("w.bz2", testing::Bzip2Compress(testing::MixedBytes(100000)));
  view_.after_each = [](const std::string& line) {
    if (line.rfind("SetFileProgress", 0) == 0 && line != "SetFileProgress 0") {
      throw Exception("Value must be between 0 and 10");
    }
  };
  EXPECT_EQ(Extract("w"), "Value must be between 0 and 10");
  EXPECT_FALSE(Exists("w.bz2"));
  EXPECT_EQ(view_.lines.back(), "SetFileProgress 0");
}

}  // namespace
}  // namespace tolvane
