#include "log/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class RunLogFiles : public testing::Sandbox {};

TEST_F(RunLogFiles, RotatesAtItsSizeAndKeepsTwoOlderFiles) {
  const RunLog log(Path("logs").string());
  const std::string block(100 * 1024, 'x');
  for (int i = 0; i < 35; ++i) log.Append(std::to_string(i) + block + "\n");
  for (const char* name : {"logs/updates.log", "logs/updates.log.1", "logs/updates.log.2"}) {
    ASSERT_TRUE(fs::exists(Path(name))) << name;
    EXPECT_LE(fs::file_size(Path(name)), RunLog::kRotateAt) << name;
  }
  EXPECT_FALSE(fs::exists(Path("logs/updates.log.3")));
  // Ten blocks fill a file: the newest file holds the last five, its elders ten each.
  EXPECT_EQ(ReadFile("logs/updates.log").rfind("30x", 0), 0u);
  EXPECT_NE(ReadFile("logs/updates.log").find("\n34x"), std::string::npos);
  EXPECT_EQ(ReadFile("logs/updates.log.1").rfind("20x", 0), 0u);
  EXPECT_EQ(ReadFile("logs/updates.log.2").rfind("10x", 0), 0u);
}

TEST(WithoutCredentials, DropsTheUserAndPasswordOnly) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"http://host/client/", "http://host/client/"},
      {"http://user:pass@host:8080/client/", "http://host:8080/client/"},
      {"https://user@host/", "https://host/"},
      {"http://host/path/with@sign/", "http://host/path/with@sign/"},
      {"no scheme@here", "no scheme@here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutCredentials(c.url), c.expected) << c.url;
}

}  // namespace
}  // namespace tolvane
