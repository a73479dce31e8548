// Downloads taken up where a cut left them, against nginx on loopback (its own ranges, If-Range
// and ETags, as operators serve the published tree) and through a proxy that drops connections
// as a bad home line does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/http.h"
#include "support/bzip2_data.h"
#include "support/cutting_proxy.h"
#include "support/nginx_sandbox.h"
#include "support/nginx_server.h"
#include "support/served_sandbox.h"
#include "transfer/transfers.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class Resume : public testing::NginxSandbox {
 protected:
  FetchResult Fetch(const std::string& url) {
    return FetchFile({.url = url, .local_path = Path("file.bin").string(), .resume = true}, {});
  }
  // Cuts a download of /file.bin after `bytes` of its body.
  void CutAt(std::int64_t bytes) {
    const testing::CuttingProxy line(nginx_->Port(), bytes);
    EXPECT_EQ(Fetch(line.Url("/file.bin")).end, FetchResult::End::kBroken) << bytes;
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(Path("file.bin"))), bytes);
  }
  bool Logged(const std::string& part) const {
    const auto has_it = [&part](const std::string& line) { return line.find(part) != line.npos; };
    const std::vector<std::string> log = AccessLogWhen([&](const std::vector<std::string>& lines) {
      return std::any_of(lines.begin(), lines.end(), has_it);
    });
    return std::any_of(log.begin(), log.end(), has_it);
  }
};

TEST_F(Resume, ACutDownloadAsksOnlyForTheRest) {
  const std::string content = testing::RandomBytes(3 << 20);
  WriteFile("www/file.bin", content);
  const std::int64_t size = static_cast<std::int64_t>(content.size());
  for (const std::int64_t cut : {std::int64_t{0}, std::int64_t{1}, size / 2, size - 1}) {
    fs::remove(Path("file.bin"));
    CutAt(cut);
    EXPECT_EQ(fs::exists(Path("file.bin.tolvane-resume")), true) << cut;
    const FetchResult rest = Fetch(nginx_->Url("/file.bin"));
    EXPECT_EQ(rest.end, FetchResult::End::kComplete) << cut;
    EXPECT_EQ(rest.status, cut > 0 ? 206 : 200) << cut;
    EXPECT_EQ(rest.kept, cut) << cut;
    EXPECT_EQ(rest.received, size - cut) << cut;  // nothing is fetched twice
    EXPECT_TRUE(ReadFile("file.bin") == content) << cut;
    EXPECT_FALSE(fs::exists(Path("file.bin.tolvane-resume"))) << cut;
    if (cut > 0) {
      // nginx was asked for the rest of the very file it served: its ETag came back (the log
      // writes its quotes as \x22). The cut request may be logged after this one.
      EXPECT_TRUE(Logged("\"bytes=" + std::to_string(cut) + "-\" \"\\x22")) << cut;
    }
  }
}

TEST_F(Resume, AServerWithoutRangesOrAChangedFileSendsTheWholeFile) {
  const std::string first = testing::RandomBytes(1 << 20, 1);
  const std::string second = testing::RandomBytes(1 << 20, 2);
  struct Case {
    std::string name;
    bool ranges;   // the server takes up a download
    bool changed;  // the file changed between the cut and the next try
  };
  const Case cases[] = {{"a server without ranges", false, false}, {"a changed file", true, true}};
  for (const Case& c : cases) {
    WriteFile("www/file.bin", first);
    fs::remove(Path("file.bin"));
    CutAt(1000);
    if (c.changed) {
      WriteFile("www/file.bin", second);  // as large as before: only its ETag tells
      fs::last_write_time(Path("www/file.bin"),
                          fs::last_write_time(Path("www/file.bin")) + std::chrono::seconds(10));
    }
    const FetchResult whole =
        Fetch(c.ranges ? nginx_->Url("/file.bin") : nginx_->UrlWithoutRanges("/file.bin"));
    EXPECT_EQ(whole.end, FetchResult::End::kComplete) << c.name;
    EXPECT_EQ(whole.status, 200) << c.name;
    EXPECT_EQ(whole.kept, 0) << c.name;
    EXPECT_TRUE(ReadFile("file.bin") == (c.changed ? second : first)) << c.name;
  }
}

// A server that never continues a file, on a line that drops: the tries from the first byte count
// as failed ones, so the download ends after its retries instead of starting over for ever.
TEST_F(Resume, ALineThatDropsBeforeAServerWithoutRangesEndsAfterItsTries) {
  platform::SetHttpTimeouts(testing::LoopbackTimeouts(3, milliseconds(2000)));
  WriteFile("www/file.bin", testing::RandomBytes(3 << 20));
  const testing::CuttingProxy line(nginx_->PortWithoutRanges(), 1 << 20);
  std::vector<std::int64_t> kept;
  const FetchResult result = FetchFileWithRetries(
      {.url = line.Url("/file.bin"), .local_path = Path("file.bin").string(), .resume = true},
      {.begun = [&](std::int64_t bytes) { kept.push_back(bytes); }},
      [](const std::string&, const std::string&, milliseconds) {});
  EXPECT_EQ(result.end, FetchResult::End::kBroken);
  EXPECT_EQ(kept, std::vector<std::int64_t>(4, 0));  // four tries, each from the first byte
  EXPECT_EQ(line.Connections(), 4);
}

// The line drops every MiB; each file is taken up where the drop left it, as often as it takes,
// and the update ends with every file right and nothing fetched twice.
TEST_F(Resume, AnUpdateOverALineThatDropsEveryMiBCompletes) {
  platform::SetHttpTimeouts(testing::LoopbackTimeouts(3, milliseconds(2000)));
  std::map<std::string, std::string> files;
  for (unsigned i = 0; i < 4; ++i) {
    files["data/big" + std::to_string(i) + ".bin"] = testing::RandomBytes(3 << 20, 10 + i);
    files["small" + std::to_string(i) + ".txt"] = "small file " + std::to_string(i);
  }
  PublishClient(files, 3);
  std::int64_t published = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Path("www"))) {
    if (entry.is_regular_file()) published += static_cast<std::int64_t>(entry.file_size());
  }

  const testing::CuttingProxy line(nginx_->Port(), 1 << 20);
  UpdateGameFrom(line.Url("/"), files);
  // Every big file was cut at least twice, so came over three connections at least (the small ones
  // share theirs).
  EXPECT_GE(line.Connections(), 12);
  EXPECT_LE(line.BodyBytes(), published);
}

}  // namespace
}  // namespace tolvane
