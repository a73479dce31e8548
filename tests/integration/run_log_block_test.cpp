#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/digest.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"

namespace tolvane {
namespace {

using testing::Lines;
using testing::Md5Of;
using testing::UpdateRun;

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

// A manifest path with an escape sequence (one that would clear the player's terminal) and a tab
// reaches the reasons and the log only as visible \xNN text.
TEST_F(UpdateRun, ControlBytesFromTheServerReachNoReasonOrLogAsTheyAre) {
  const std::string planted = "a\x1B[2J\tb.dat|" + Md5Of("x") + "|10";
  PublishManifest(Manifest(4, {planted}, {}));
  Lines reasons;
  Run({.log_folder = "state"}, &reasons);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons[0].find("a\\x1B[2J\\x09b.dat"), std::string::npos) << reasons[0];
  const std::string log = ReadFile("state/updates.log");
  EXPECT_NE(log.find("a\\x1B[2J\\x09b.dat"), std::string::npos) << log;
  for (const std::string& seen : {reasons[0], log}) {
    EXPECT_EQ(seen.find('\x1B'), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\t'), std::string::npos) << seen;
  }
}

}  // namespace
}  // namespace tolvane
