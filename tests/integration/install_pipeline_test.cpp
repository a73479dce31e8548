#include "run/install_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/served_sandbox.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Batch = std::vector<LineJournal::Entry>;

class InstallPipelineTest : public testing::ServedSandbox {
 protected:
  void SetUp() override {
    ServedSandbox::SetUp();
    fs::create_directories(Path("game"));
    for (int i = 0; i < kFiles; ++i) {
      // Random bytes hardly compress, so each archive is about as large as its 64 KiB of content,
      // which the byte limit in the first test counts on. The seed i + 1 gives each file its own
      // content.
      contents_.push_back(testing::RandomBytes(64 << 10, static_cast<std::uint64_t>(i) + 1));
      WriteFile("www/f" + std::to_string(i) + ".dat.bz2", testing::Bzip2Compress(contents_[i]));
    }
  }

  // The size is that of the compressed archive, while the digest is that of the extracted content.
  QueuedFile Describe(std::size_t i) const {
    const std::string name = "f" + std::to_string(i) + ".dat";
    return {.path = name,
            .digest = testing::Md5Of(contents_[i]),
            .size = static_cast<std::int32_t>(fs::file_size(Path("www/" + name + ".bz2"))),
            .target = Path("game/" + name).string(),
            .url = server_->Url("/" + name + ".bz2")};
  }
  // Counts whatever lies in the folder, so leftover downloads and fresh copies show up as well as
  // installed files.
  std::size_t FilesInGame() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Path("game"))) ++count;
    return count;
  }

  static constexpr int kFiles = 10;
  std::vector<std::string> contents_;
};

TEST_F(InstallPipelineTest, StartsNoFilePastItsBytesAheadAndUndoesWhatWasNotTaken) {
  {
    // Each file is about 64 KiB downloaded and 64 KiB extracted: with 200 KiB ahead, the third
    // file starts only if it is looked at before the first two are extracted, the fourth never.
    InstallPipeline pipeline(kFiles, [this](std::size_t i) { return Describe(i); },
                             {.workers = 8, .bytes_ahead = 200 << 10});
    // Waits for the second file's fresh copy to appear; if it never does, the loop gives up after
    // 10 seconds and the checks below decide.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(Path("game/f1.dat.tolvane-new")) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // time to go too far, if it would
    const std::size_t requested = server_->Requests().size();
    EXPECT_GE(requested, 2u);
    EXPECT_LE(requested, 3u);
  }
  // The pipeline was destroyed at the end of the block above, so its workers must have stopped and
  // cleaned up by now.
  EXPECT_EQ(FilesInGame(), 0u) << "the work of files not taken is removed";
}

TEST_F(InstallPipelineTest, FilesAreTakenInOrderWithWhatTheirWorkToldAndAFailedPassStopsOne) {
  InstallPipeline pipeline(kFiles, [this](std::size_t i) { return Describe(i); },
                           {.workers = 3, .decoder_jobs = 3});
  for (std::size_t i = 0; i < kFiles; ++i) {
    const QueuedFile file = Describe(i);
    Batch told;
    if (i == 4) {
      // The view refuses the first entry: the file's work stops and is removed at Done().
      EXPECT_THROW(pipeline.Take(i, [](const Batch&) { throw std::runtime_error("refused"); }),
                   std::runtime_error);
      // Done() is called even though Take() threw, and the loop then goes on with file 5 as usual.
      pipeline.Done();
      EXPECT_FALSE(fs::exists(file.Fresh()));
      EXPECT_FALSE(fs::exists(file.Download()));
      continue;
    }
    // The entries may arrive in several batches, so they are appended in order. The returned work
    // is read only before Done().
    const FileWork& work = pipeline.Take(
        i, [&](const Batch& batch) { told.insert(told.end(), batch.begin(), batch.end()); });
    ASSERT_EQ(work.prepared.outcome, PreparedFile::Outcome::kReady)
        << Cp1251ToUtf8(ReasonText(work.prepared.reason));
    EXPECT_EQ(ReadFile("game/" + file.path + ".tolvane-new"), contents_[i]);
    EXPECT_EQ(work.downloaded.load(), file.size);
    // Stops here if entries are missing, since the checks below index into the list and look at
    // the neighbours of one entry.
    ASSERT_GE(told.size(), 6u);
    EXPECT_EQ(Cp1251ToUtf8(told.front().text), "Скачиваю " + file.path);
    EXPECT_EQ(told[1].value, file.size);
    const auto extracting = std::find_if(told.begin(), told.end(), [](const auto& entry) {
      return entry.kind == LineJournal::Kind::kStatus &&
             entry.text.rfind(Utf8ToCp1251("Извлекаю"), 0) == 0;
    });
    ASSERT_NE(extracting, told.end());
    EXPECT_EQ((extracting - 1)->value, 0) << "the download's gauge goes back to 0";
    EXPECT_EQ((extracting + 1)->kind, LineJournal::Kind::kGaugeMax);
    EXPECT_EQ(told.back().kind, LineJournal::Kind::kProgress);
    EXPECT_EQ(told.back().value, 0);
    // Comes before Done(), which for file 4 removed the fresh copy still lying there.
    fs::rename(file.Fresh(), file.target);  // the commit
    pipeline.Done();
  }
  // Ten files less the refused one leaves nine, with no download or fresh copy beside them.
  EXPECT_EQ(FilesInGame(), kFiles - 1u);
}

// A file that cannot even be described (its manifest line no longer reads) is not fetched: the
// files before it are installed, it fails in its turn with the reason, and nothing after it starts.
TEST_F(InstallPipelineTest, AFileThatCannotBeDescribedEndsTheDownloadsInItsTurn) {
  constexpr std::size_t kUndescribed = 3;
  InstallPipeline pipeline(kFiles,
                           [this](std::size_t i) {
                             if (i == kUndescribed)
                               throw std::runtime_error("the manifest no longer reads");
                             return Describe(i);
                           },
                           {.workers = 3, .decoder_jobs = 3});
  for (std::size_t i = 0; i <= kUndescribed; ++i) {
    const FileWork& work = pipeline.Take(i, [](const Batch&) {});
    if (i < kUndescribed) {
      EXPECT_EQ(work.prepared.outcome, PreparedFile::Outcome::kReady) << i;
      fs::rename(work.file.Fresh(), work.file.target);
    } else {
      EXPECT_EQ(work.prepared.outcome, PreparedFile::Outcome::kNotFetched);
      EXPECT_NE(ReasonText(work.prepared.reason).find("the manifest no longer reads"),
                std::string::npos)
          << Cp1251ToUtf8(ReasonText(work.prepared.reason));
    }
    pipeline.Done();
  }
  EXPECT_EQ(server_->Requests().size(), kUndescribed);
  EXPECT_EQ(FilesInGame(), kUndescribed);
}

}  // namespace
}  // namespace tolvane
