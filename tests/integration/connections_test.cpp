// Connections kept between downloads, against nginx on loopback: the files of one thread go over
// the connection the file before left open, a download given up half-way leaves nothing of
// itself on the connection the next one takes, and an update over a line with a round trip of
// 30 ms keeps several downloads under way on a few connections.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "support/bzip2_data.h"
#include "support/latency_line.h"
#include "support/nginx_sandbox.h"
#include "transfer/transfers.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class Connections : public testing::NginxSandbox {
 protected:
  FetchResult Fetch(const std::string& name, std::int64_t limit = -1) {
    return FetchFile(
        {.url = nginx_->Url("/" + name), .local_path = Path(name).string(), .limit = limit}, {});
  }
  // The connections nginx served `requests` requests on, once it has logged them all.
  std::set<std::string> ConnectionsOf(std::size_t requests) const {
    const std::vector<std::string> log = AccessLogWhen(
        [requests](const std::vector<std::string>& lines) { return lines.size() >= requests; });
    EXPECT_EQ(log.size(), requests);
    std::set<std::string> connections;
    for (const std::string& line : log) connections.insert(line.substr(line.rfind(' ') + 1));
    return connections;
  }
};

TEST_F(Connections, TheFilesOfOneThreadGoOverOneConnection) {
  constexpr int kFiles = 20;
  for (int i = 0; i < kFiles; ++i) {
    WriteFile("www/f" + std::to_string(i), testing::MixedBytes(1000 + 37 * i, i));
  }
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    ASSERT_EQ(Fetch(name).end, FetchResult::End::kComplete) << name;
    EXPECT_EQ(ReadFile(name), ReadFile("www/" + name)) << name;
  }
  EXPECT_EQ(ConnectionsOf(kFiles).size(), 1u);
}

// A body cut at its limit is given up in the middle; its rest must not reach the next download,
// which therefore comes over a connection of its own, whole.
TEST_F(Connections, ADownloadGivenUpHalfWayLeavesTheNextOneWhole) {
  WriteFile("www/long", testing::RandomBytes(2 << 20, 1));
  WriteFile("www/next", testing::RandomBytes(300000, 2));
  EXPECT_EQ(Fetch("long", 100000).end, FetchResult::End::kTooLong);
  ASSERT_EQ(Fetch("next").end, FetchResult::End::kComplete);
  EXPECT_TRUE(ReadFile("next") == ReadFile("www/next"));
  EXPECT_EQ(ConnectionsOf(2).size(), 2u);
}

// Each thread keeps its own connections: two threads downloading side by side never share one,
// and each keeps the one it began with.
TEST_F(Connections, ThreadsSideBySideKeepAConnectionEach) {
  constexpr int kFiles = 10;
  for (int i = 0; i < 2 * kFiles; ++i) {
    WriteFile("www/f" + std::to_string(i), testing::MixedBytes(50000, i));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([this, t] {
      for (int i = t * kFiles; i < (t + 1) * kFiles; ++i) {
        EXPECT_EQ(Fetch("f" + std::to_string(i)).end, FetchResult::End::kComplete) << i;
      }
      platform::ReleaseThreadHttpState();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 2 * kFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    EXPECT_TRUE(ReadFile(name) == ReadFile("www/" + name)) << name;
  }
  EXPECT_EQ(ConnectionsOf(2 * kFiles).size(), 2u);
}

// Over a line where every request waits for its answer, the update keeps several downloads under
// way, each of its download threads on the connection it began with.
TEST_F(Connections, AnUpdateOverALineWithARoundTripKeepsSeveralDownloadsUnderWay) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 40; ++i) {
    files["data/f" + std::to_string(i) + ".dat"] = testing::MixedBytes(2000 + 101 * i, i);
  }
  PublishClient(files, 2);

  const testing::LatencyLine line(nginx_->Port(), milliseconds(30), 0);
  UpdateGameFrom(line.Url("/"), files, 2);
  // The run's own requests (the manifest) keep a connection, and each download thread one of its
  // own: two download threads at least were under way together, and (each connection kept open to
  // the end) none opened a second.
  EXPECT_GE(line.MostAtOnce(), 3);
  EXPECT_LE(line.Connections(), line.MostAtOnce() + 1);
}

}  // namespace
}  // namespace tolvane
