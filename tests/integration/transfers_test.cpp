#include "transfer/transfers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "launcher/startup.h"
#include "run/run_downloads.h"
#include "support/bzip2_data.h"
#include "support/served_sandbox.h"
#include "support/silent_listener.h"
#include "support/test_server.h"
#include "support/worker_harness.h"
#include "util/cp1251.h"
#include "util/errors.h"

namespace tolvane {
namespace {

using testing::ClosedPortUrl;
using testing::ErrorText;
using testing::RecordingView;
using testing::RunOnWorker;
using testing::ScriptedWorker;
using testing::SilentListener;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Transfers : public testing::ServedSandbox {
 protected:
  void SetUp() override {
    ServedSandbox::SetUp();
    WriteFile("www/file.bin", content_);
    WriteFile("www/empty.bin", "");
  }

  struct Fetched {
    bool result = false;
    std::string error;
    std::vector<std::string> lines;
  };
  Fetched Fetch(const std::string& url, const std::string& local = "out.bz2") {
    RecordingView view;
    Fetched fetched;
    fetched.error = ErrorText(RunOnWorker(view, [&](ScriptedWorker& worker) {
      fetched.result = FetchToFile(worker, url, Path(local).string()).stored;
    }));
    fetched.lines = view.lines;
    return fetched;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  const std::string content_ = testing::MixedBytes(5000);
};

TEST_F(Transfers, FetchToFileStoresWhatTheServerSends) {
  server_->ErrorStatus("/missing.bz2", 404, "<html>Not here</html>");
  server_->Chunked("/chunked.bin");
  server_->Drip("/drip.bin", 1000, milliseconds(20));
  server_->Redirect("/moved.bin", "/file.bin");
  WriteFile("www/chunked.bin", content_);
  WriteFile("www/drip.bin", content_);
  struct Case {
    std::string path;
    std::string stored;
  };
  const Case cases[] = {
      {"/file.bin", content_}, {"/missing.bz2", "<html>Not here</html>"},
      {"/empty.bin", ""},      {"/chunked.bin", content_},
      {"/drip.bin", content_}, {"/moved.bin", content_},
  };
  for (const Case& c : cases) {
    const Fetched fetched = Fetch(server_->Url(c.path));
    EXPECT_TRUE(fetched.result) << c.path;
    EXPECT_EQ(fetched.error, "") << c.path;
    EXPECT_TRUE(ReadFile("out.bz2") == c.stored) << c.path;
    // Progress counts the bytes after every chunk of at most 1024, and ends back at 0.
    ASSERT_GE(fetched.lines.size(), 2u) << c.path;
    EXPECT_EQ(fetched.lines[fetched.lines.size() - 2],
              "SetFileProgress " + std::to_string(c.stored.size()))
        << c.path;
    EXPECT_EQ(fetched.lines.back(), "SetFileProgress 0") << c.path;
    EXPECT_GE(fetched.lines.size(), c.stored.size() / 1024 + 2) << c.path;
  }
  for (const testing::RecordedRequest& request : server_->Requests()) {
    EXPECT_EQ(request.agent, "TolvaneUpdater") << request.path;
  }
}

TEST_F(Transfers, FetchToFileFailsOnABrokenTransferAndKeepsWhatCame) {
  server_->DeclareLength("/short.bin", content_.size() + 100);
  server_->CutAfter("/cut.bin", 2500);
  server_->Stall("/stall.bin", 1500, milliseconds(5000));
  server_->Endless("/endless.bin");
  struct Case {
    std::string path;
    std::size_t kept;
  };
  const Case cases[] = {
      {"/short.bin", content_.size()},
      {"/cut.bin", 2500},
      {"/stall.bin", 1500},
  };
  for (const Case& c : cases) {
    WriteFile("www" + c.path, content_);
    const auto start = Clock::now();
    const Fetched fetched = Fetch(server_->Url(c.path));
    EXPECT_FALSE(fetched.result) << c.path;
    EXPECT_TRUE(ReadFile("out.bz2") == content_.substr(0, c.kept)) << c.path;
    EXPECT_EQ(fetched.lines.back(), "SetFileProgress 0") << c.path;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << c.path;
  }
}

// A server that keeps sending, but a few bytes at a time, is given up once a window of waiting
// brings less than the floor; what came is kept like that of any broken transfer.
TEST_F(Transfers, FetchToFileBelowTheFloorSpeedFailsAndKeepsWhatCame) {
  WriteFile("www/slow.bin", content_);
  server_->Drip("/slow.bin", 8, milliseconds(200));  // 40 bytes/s, a byte well within the stall
  const auto start = Clock::now();
  const Fetched fetched = Fetch(server_->Url("/slow.bin"));
  EXPECT_FALSE(fetched.result);
  const std::string kept = ReadFile("out.bz2");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), 1024u);
  EXPECT_TRUE(kept == content_.substr(0, kept.size()));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Transfers, FetchToFileThatCannotOpenLeavesTheLocalFileAlone) {
  server_->Redirect("/loop.bin", "/loop.bin");
  SilentListener silent;
  const std::string cases[] = {
      ClosedPortUrl(),
      silent.Url(),
      server_->Url("/loop.bin"),
      "http://127.0.0.1:notaport/x",
  };
  for (const std::string& url : cases) {
    WriteFile("keep.bz2", "previous");
    const auto start = Clock::now();
    const Fetched fetched = Fetch(url, "keep.bz2");
    EXPECT_FALSE(fetched.result) << url;
    EXPECT_EQ(ReadFile("keep.bz2"), "previous") << url;
    EXPECT_EQ(fetched.lines, std::vector<std::string>{"SetFileProgress 0"}) << url;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << url;
    EXPECT_FALSE(Fetch(url, "new.bz2").result) << url;
    EXPECT_FALSE(Exists("new.bz2")) << url;
  }
}

TEST_F(Transfers, FetchToFileRaisesWhenTheLocalFileCannotBeCreated) {
  const Fetched fetched = Fetch(server_->Url("/file.bin"), "no/such/folder.bz2");
  EXPECT_FALSE(fetched.result);
  EXPECT_NE(fetched.error.find("Cannot create file"), std::string::npos) << fetched.error;
  EXPECT_TRUE(fetched.lines.empty());  // the final reset of the gauge is skipped
}

TEST_F(Transfers, GetUrlSizeReadsTheContentLength) {
  server_->Chunked("/chunked.bin");
  server_->DeclareLength("/huge.bin", 3000000000u);
  server_->DeclareLength("/past-64-bits.bin", 9999999999999999999u);
  server_->DeclareLength("/enormous.bin", 18446744073709551615u);
  for (const char* name :
       {"www/chunked.bin", "www/huge.bin", "www/past-64-bits.bin", "www/enormous.bin"}) {
    WriteFile(name, "x");
  }
  EXPECT_EQ(GetUrlSize(server_->Url("/file.bin")), static_cast<std::int64_t>(content_.size()));
  EXPECT_EQ(GetUrlSize(server_->Url("/huge.bin")), 3000000000);  // a full client archive
  EXPECT_EQ(GetUrlSize(server_->Url("/empty.bin")), 0);
  EXPECT_EQ(GetUrlSize(server_->Url("/chunked.bin")), 0);
  EXPECT_EQ(GetUrlSize(ClosedPortUrl()), 0);
  EXPECT_EQ(GetUrlSize(server_->Url("/enormous.bin")), 0);  // does not fit the 20-byte buffer
  try {
    GetUrlSize(server_->Url("/past-64-bits.bin"));
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'9999999999999999999' is not a valid integer value");
  }
  const testing::RecordedRequest request = server_->Requests().front();
  EXPECT_EQ(request.agent, "GetUrlSize");
  EXPECT_EQ(request.cache_control, "no-cache");
  EXPECT_EQ(request.pragma, "no-cache");
}

TEST_F(Transfers, FetchFullClientFileTellsEveryChunkAndStopsOnCancel) {
  server_->Endless("/endless.rar");
  const std::string patch = Path("full_patch.rar").string();
  std::atomic<bool> cancel{false};
  std::size_t cancel_at_step = 0;  // 0: the player never cancels
  std::vector<std::int32_t> steps;
  const FullClientDownloadHooks hooks{.step_by = [&](std::int32_t step) {
    steps.push_back(step);
    if (steps.size() == cancel_at_step) cancel = true;  // the click, from the window's thread
  }};
  const auto stepped = [&] { return std::accumulate(steps.begin(), steps.end(), 0); };

  EXPECT_TRUE(
      FetchFullClientFile(server_->Url("/file.bin"), patch, "tolvane-updater", hooks, cancel));
  EXPECT_TRUE(ReadFile("full_patch.rar") == content_);
  EXPECT_EQ(stepped(), static_cast<int>(content_.size()));
  EXPECT_EQ(server_->Requests().back().agent, "tolvane-updater");

  steps.clear();
  cancel_at_step = 5;
  EXPECT_TRUE(
      FetchFullClientFile(server_->Url("/endless.rar"), patch, "tolvane-updater", hooks, cancel));
  EXPECT_EQ(steps.size(), 5u);  // the chunk in progress ends, then the loop stops
  EXPECT_EQ(std::filesystem::file_size(patch), static_cast<std::uintmax_t>(stepped()));

  cancel = false;
  cancel_at_step = 0;
  std::filesystem::remove(patch);
  EXPECT_FALSE(FetchFullClientFile(ClosedPortUrl(), patch, "tolvane-updater", hooks, cancel));
  EXPECT_FALSE(Exists("full_patch.rar"));

  server_->CutAfter("/cut.rar", 3000);
  WriteFile("www/cut.rar", content_);
  EXPECT_FALSE(
      FetchFullClientFile(server_->Url("/cut.rar"), patch, "tolvane-updater", hooks, cancel));
  EXPECT_TRUE(ReadFile("full_patch.rar") == content_.substr(0, 3000));
}

// A server that is too busy may say how long to wait; that wait is kept (up to a minute) when it
// is longer than the next of the doubling ones.
TEST_F(Transfers, ABusyServersRetryAfterIsTheWaitBeforeTheNextTry) {
  platform::SetHttpTimeouts(testing::LoopbackTimeouts(3));
  struct Case {
    int status;
    std::string retry_after;
    milliseconds wait;
  };
  const Case cases[] = {{429, "2", milliseconds(2000)},
                        {503, "3600", milliseconds(60000)},
                        {503, "", milliseconds(10)},
                        {429, "Wed, 21 Oct 2026 07:28:00 GMT", milliseconds(10)}};
  for (const Case& c : cases) {
    server_->ErrorStatus("/file.bin", c.status, "busy", c.retry_after);
    server_->OnlyFor("/file.bin", 1);
    std::vector<milliseconds> waits;
    const FetchResult result =
        FetchFileWithRetries({.url = server_->Url("/file.bin"), .local_path = Path("out").string()},
                             {}, [&](const std::string&, const std::string&, milliseconds wait) {
                               waits.push_back(wait);  // not waited: the test has no time for it
                             });
    EXPECT_EQ(result.status, 200) << c.retry_after;
    EXPECT_EQ(waits, std::vector<milliseconds>{c.wait}) << c.retry_after;
    EXPECT_TRUE(ReadFile("out") == content_);
  }
}

TEST_F(Transfers, ARequestWithItsOwnTimeOutsKeepsThemWhateverTheProcessSets) {
  // The process gives up after 1 s without a byte (the test set-up); the version check waits 4 s.
  WriteFile("www/test/version.txt", "1.0.0\r\n");
  server_->Drip("/test/version.txt", 4, milliseconds(1500));
  EXPECT_FALSE(Fetch(server_->Url("/test/version.txt")).result);
  EXPECT_EQ(FetchUpdaterVersion(server_->Url("/test/version.txt")), "1.0.0\r\n");
}

// The start-up's version check fails with a reason the player reads: what failed, the URL and
// why, in Russian; an answer without end stops at its cap.
TEST_F(Transfers, AVersionCheckThatFailsSaysWhy) {
  const std::string url = server_->Url("/test/version.txt");
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string url;
    const char* why;
  } cases[] = {
      {"no server", [] {}, ClosedPortUrl(), "сервер недоступен"},
      {"no version file", [] {}, url, "сервер ответил кодом 404"},
      {"an answer without end", [&] { server_->Endless("/test/version.txt"); }, url,
       "больше 64 КБ, чем там может быть"},
  };
  for (const auto& c : cases) {
    c.arrange();
    try {
      FetchUpdaterVersion(c.url);
      ADD_FAILURE() << c.name << ": the version check passed";
    } catch (const Exception& error) {
      const std::string text = Cp1251ToUtf8(error.what());
      EXPECT_NE(text.find(c.url), std::string::npos) << c.name << ": " << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << c.name << ": " << text;
    }
  }
}

}  // namespace
}  // namespace tolvane
