#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "digest/md5.h"
#include "platform/self_replace.h"
#include "run/hosts_step.h"
#include "run/self_step.h"
#include "run/update_script.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/served_sandbox.h"
#include "support/test_server.h"
#include "support/worker_harness.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::Md5Of;
using Lines = std::vector<std::string>;

const std::string kOpen = "#-------- Added by Tolvane Updater --------\r\n";
const std::string kClose = "#-----------------\r\n";
// Compared as a whole list, so a missing, extra or swapped status line fails the test.
const Lines kRewritten = {"ShowStatus Вношу изменения в Хост-файл",
                          "ShowStatus Хост-файл изменен!"};

class HostsFile : public testing::Sandbox {
 protected:
  std::string EditHosts(const Lines& entries, Lines* shown = nullptr) {
    testing::RecordingView view;
    const std::string error =
        testing::ErrorText(testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
          worker.options.hosts_folder = Path("etc").string();
          EditHostsFile(worker, entries);
        }));
    if (shown) *shown = view.lines;
    return error;
  }
};

TEST_F(HostsFile, RewritesThroughAFileBesideItAndASecondRunChangesNothing) {
  WriteFile("etc/hosts", "127.0.0.1 localhost\n");
  Lines shown;
  EXPECT_EQ(EditHosts({"10.0.0.1|login.example", "10.0.0.2|game.example"}, &shown), "");
  const std::string once = ReadFile("etc/hosts");
  EXPECT_EQ(once, "127.0.0.1 localhost\r\n" + kOpen + "10.0.0.1\tlogin.example\r\n" +
                      "10.0.0.2\tgame.example\r\n" + kClose);
  EXPECT_EQ(shown, kRewritten);
  EXPECT_FALSE(fs::exists(Path("etc/hosts.tmp")));
  EditHosts({"10.0.0.1|login.example", "10.0.0.2|game.example"}, &shown);
  EXPECT_EQ(ReadFile("etc/hosts"), once);
  EXPECT_TRUE(shown.empty());
}

TEST_F(HostsFile, HostsMsnTakesThePlaceOfHostsWhenItExists) {
  WriteFile("etc/hosts", "untouched\n");
  WriteFile("etc/hosts.msn", "");
  EditHosts({"10.0.0.1|login.example"});
  EXPECT_EQ(ReadFile("etc/hosts"), "untouched\n");
  EXPECT_EQ(ReadFile("etc/hosts.msn"), kOpen + "10.0.0.1\tlogin.example\r\n" + kClose);
}

TEST_F(HostsFile, FailuresLeaveTheFileAsItWas) {
  WriteFile("etc/hosts", "1.1.1.1 login.example\n");
  EXPECT_NE(EditHosts({"FAIL"}).find("FAIL"), std::string::npos);
  EXPECT_EQ(ReadFile("etc/hosts"), "1.1.1.1 login.example\n");
  fs::permissions(Path("etc/hosts"), fs::perms::owner_read);
  Lines shown;
  EXPECT_EQ(EditHosts({"10.0.0.1|login.example"}, &shown), "I/O error 13");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ReadFile("etc/hosts"), "1.1.1.1 login.example\n");
  fs::permissions(Path("etc/hosts"), fs::perms::owner_all);  // Windows keeps a read-only file
  fs::remove(Path("etc/hosts"));
  EXPECT_NE(EditHosts({"10.0.0.1|login.example"}).find("Cannot open file"), std::string::npos);
}

class SelfReplacement : public testing::ServedSandbox {
 protected:
  void SetUp() override {
    ServedSandbox::SetUp();
    WriteFile("game/U.exe", "running updater");
  }
  // Takes an entry of the form name|digest|size. A rejected update still returns an empty string:
  // it shows in the last line of `shown` and, for a disk failure, in `reasons`.
  std::string Check(const std::string& entry, Lines* shown = nullptr, Lines* reasons = nullptr) {
    testing::RecordingView view;
    const std::string error =
        testing::ErrorText(testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
          worker.state.base_dir = Path("game").string() + "/";
          worker.options.updates_url = server_->Url("/");
          CheckSelf(worker, entry);
        }));
    if (shown) *shown = view.lines;
    if (reasons) *reasons = view.reasons;
    return error;
  }
  // std::toupper is undefined for negative values, hence the step through unsigned char.
  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
};

TEST_F(SelfReplacement, EntriesThatNeedNothingOrMayNotBeUsedFetchNothing) {
  const std::string digest = Md5Of("new updater");
  // Only the first entry matches the file on disk. The other named ones carry the digest of
  // different content, so it is the name alone (a parent folder, a drive, a space, & or %) that
  // keeps them from being fetched.
  const Lines entries = {
      "U.exe|" + Md5Of("running updater") + "|10",  // current
      "..\\x.exe|" + digest + "|10",
      "C:x.exe|" + digest + "|10",
      "a b.exe|" + digest + "|10",
      "a&b.exe|" + digest + "|10",
      "a%b.exe|" + digest + "|10",
      "",
  };
  for (const std::string& entry : entries) {
    Lines shown;
    EXPECT_EQ(Check(entry, &shown), "") << entry;
    EXPECT_TRUE(shown.empty()) << entry;
  }
  EXPECT_TRUE(server_->Requests().empty());
  // Two fields have the indexes 0 and 1, so reading a third at index 2 fails with this text,
  // whereas the empty entry above passes quietly.
  EXPECT_EQ(Check("U.exe|10"), "List index out of bounds (2)");
}

TEST_F(SelfReplacement, ACopyThatDoesNotCheckOutIsRejected) {
  struct Case {
    std::string name;
    std::string served;  // what the server has under U.exe.bz2
    std::string digest;
  };
  // The first case serves the right content and differs from a good entry only in letter case, so
  // it pins the digest comparison as case-sensitive. The last is not bzip2 data at all.
  const Case cases[] = {
      {"digest in capitals", testing::Bzip2Compress("new updater"), Upper(Md5Of("new updater"))},
      {"wrong content", testing::Bzip2Compress("something else"), Md5Of("new updater")},
      {"error page", "<html>502 Bad Gateway</html>", Md5Of("new updater")},
  };
  for (const Case& c : cases) {
    WriteFile("www/U.exe.bz2", c.served);
    Lines shown;
    EXPECT_EQ(Check("U.exe|" + c.digest + "|99", &shown), "") << c.name;
    EXPECT_EQ(shown.back(), "ShowStatus Обновление не удалось!") << c.name;
    EXPECT_EQ(ReadFile("game/U.exe"), "running updater") << c.name;
    for (const char* left : {"game/U.exe.New", "game/U.exe.bz2"}) {
      EXPECT_FALSE(fs::exists(Path(left))) << c.name << ": " << left;
    }
    // A rejected copy must not get as far as writing the update script.
    EXPECT_FALSE(fs::exists(Path("game") / platform::kUpdateScriptName)) << c.name;
  }
}

// A new copy the disk refuses (here a folder stands where the download or the copy is written)
// fails with the file and the system's words, not a stream's.
TEST_F(SelfReplacement, ACopyTheDiskRefusesSaysWhichFileAndWhy) {
  // The served archive and the digest in the entry agree, so the folder in the way is the only
  // cause of failure.
  WriteFile("www/U.exe.bz2", testing::Bzip2Compress("new updater"));
  for (const std::string in_the_way : {"U.exe.bz2", "U.exe.New"}) {
    fs::create_directory(Path("game/" + in_the_way));
    Lines shown;
    Lines reasons;
    EXPECT_EQ(Check("U.exe|" + Md5Of("new updater") + "|99", &shown, &reasons), "") << in_the_way;
    EXPECT_EQ(shown.back(), "ShowStatus Обновление не удалось!") << in_the_way;
    ASSERT_EQ(reasons.size(), 1u) << in_the_way;
    EXPECT_NE(reasons[0].find("Не удалось записать файл " + in_the_way), std::string::npos)
        << reasons[0];
    EXPECT_EQ(reasons[0].find("Stream"), std::string::npos) << reasons[0];
    EXPECT_EQ(ReadFile("game/U.exe"), "running updater") << in_the_way;
    // Clears the way for the next round: with U.exe.bz2 still blocked, the download would fail
    // before U.exe.New could be tried.
    fs::remove(Path("game/" + in_the_way));
  }
}

}  // namespace
}  // namespace tolvane
