#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "support/bzip2_data.h"
#include "support/served_sandbox.h"
#include "support/silent_listener.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::Expected;
using testing::Lines;
using testing::Mentions;
using testing::UpdateRun;

// A download that fails for a cause that may pass is tried again after a growing wait, and the log
// says why; a definite failure is not tried again.
TEST_F(UpdateRun, DownloadsThatMayPassAreTriedAgainAndDefiniteFailuresAreNot) {
  platform::SetHttpTimeouts(testing::LoopbackTimeouts(3));
  struct Case {
    std::string name;
    std::function<void(const std::string& url_path)> misbehave;
    std::size_t tries;
    bool installed;
    std::string reason_part;  // of the reason, when it fails
  };
  const Case cases[] = {
      {"cut once",
       [&](const std::string& at) {
         server_->CutAfter(at, 100);
         server_->OnlyFor(at, 1);
       },
       2, true, ""},
      {"busy twice",
       [&](const std::string& at) {
         server_->ErrorStatus(at, 503, "busy");
         server_->OnlyFor(at, 2);
       },
       3, true, ""},
      {"too many requests once",
       [&](const std::string& at) {
         server_->ErrorStatus(at, 429, "slow down");
         server_->OnlyFor(at, 1);
       },
       2, true, ""},
      {"cut every time", [&](const std::string& at) { server_->CutAfter(at, 100); }, 4, false,
       "связь с сервером оборвалась"},
      {"not found", [&](const std::string& at) { server_->ErrorStatus(at, 404, "none"); }, 1, false,
       "404"},
      {"forbidden", [&](const std::string& at) { server_->ErrorStatus(at, 403, "no"); }, 1, false,
       "403"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(n++) + ".dat";
    const std::string content = testing::MixedBytes(3000, static_cast<unsigned>(n));
    PublishManifest(Manifest(2, {Offer(name, content)}, {}));
    c.misbehave("/" + name + ".bz2");
    const std::size_t before = server_->Requests().size();
    Lines reasons;
    Run({.log_folder = "state/" + name}, &reasons);
    std::size_t tries = 0;
    for (std::size_t i = before; i < server_->Requests().size(); ++i) {
      tries += server_->Requests()[i].path == "/" + name + ".bz2" ? 1 : 0;
    }
    EXPECT_EQ(tries, c.tries) << c.name;
    EXPECT_EQ(InGame(name) && Game(name) == content, c.installed) << c.name;
    EXPECT_EQ(reasons.empty(), c.installed) << c.name;
    if (!reasons.empty()) {
      EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    }
    const std::string log = ReadFile("state/" + name + "/updates.log");
    std::size_t retries = 0;
    for (auto at = log.find("повтор: "); at != std::string::npos;
         at = log.find("повтор: ", at + 1)) {
      ++retries;
    }
    EXPECT_EQ(retries, c.tries - 1) << c.name << "\n" << log;
  }
}

// A server that failed its tries is asked last for the rest of the run: a dead update server
// costs the first file's retries, not every file's.
TEST_F(UpdateRun, ADeadServerIsWaitedOutOnceNotForEveryFile) {
  testing::TestServer mirror(Path("www"));
  Lines files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(Offer("f" + std::to_string(i) + ".dat", testing::MixedBytes(500, i)));
  }
  PublishManifest(Manifest(2, {}, files));
  const std::string dead = testing::ClosedPortUrl();
  Lines reasons;
  Run({.url = dead, .log_folder = "state", .mirrors = {mirror.Url("/")}}, &reasons);
  EXPECT_TRUE(reasons.empty()) << reasons[0];
  EXPECT_EQ(mirror.Requests().size(), 1u + files.size());
  const std::string log = ReadFile("state/updates.log");
  std::size_t asked_dead = 0;
  for (std::size_t at = log.find("повтор: " + dead); at != std::string::npos;
       at = log.find("повтор: " + dead, at + 1)) {
    ++asked_dead;
  }
  // The manifest's tries and the turn to the mirror, then nothing more of the dead server.
  EXPECT_EQ(asked_dead, static_cast<std::size_t>(platform::GetHttpTimeouts().retries) + 1) << log;
}

// A mirror needs no trust: it is asked for what the server failed to give, and what it sends is
// checked as anything is.
TEST_F(UpdateRun, AMirrorGivesWhatTheServerFailedToGive) {
  testing::TestServer mirror(Path("www"));
  const std::string a = testing::MixedBytes(2000, 1);
  const std::string b = testing::MixedBytes(2000, 2);
  PublishManifest(Manifest(2, {}, {Offer("a.dat", a), Offer("b.dat", b)}));
  struct Case {
    std::string name;
    std::string url;              // of the server
    std::function<void()> setup;  // of the server's misbehaviour
    std::size_t from_mirror;      // requests the mirror answers
  };
  const Case cases[] = {
      {"the server is down", testing::ClosedPortUrl(), [] {}, 3},
      {"the server lacks one file", server_->Url(""),
       [&] { server_->ErrorStatus("/b.dat.bz2", 404, "none"); }, 1},
  };
  for (const Case& c : cases) {
    fs::remove(Path("game/a.dat"));
    fs::remove(Path("game/b.dat"));
    c.setup();
    const std::size_t before = mirror.Requests().size();
    Lines reasons;
    Run({.url = c.url,
         .log_folder = "state/" + c.name,
         .mirrors = {"http://127.0.0.1:1/", mirror.Url("/")}},
        &reasons);
    EXPECT_TRUE(reasons.empty()) << c.name << ": " << (reasons.empty() ? "" : reasons[0]);
    EXPECT_TRUE(Game("a.dat") == a) << c.name;
    EXPECT_TRUE(Game("b.dat") == b) << c.name;
    EXPECT_EQ(mirror.Requests().size() - before, c.from_mirror) << c.name;
    // Each server that failed is in the log, with the one asked next.
    const std::string log = ReadFile("state/" + c.name + "/updates.log");
    EXPECT_NE(log.find("следующий сервер: " + mirror.Url("/")), std::string::npos) << log;
  }
}

// A user name and password in UpdatesUrl or UpdatesMirrors reach neither the log nor a reason:
// not in the retry line of the server that failed, not as the server asked next, not in the
// run's opening lines and not in the reason of a run that no server served.
TEST_F(UpdateRun, NoPasswordOfAServerOrMirrorReachesTheLogOrAReason) {
  testing::TestServer mirror(Path("www"));
  PublishManifest(Manifest(2, {},
                           {Offer("a.dat", testing::MixedBytes(2000, 1)),
                            Offer("b.dat", testing::MixedBytes(2000, 2))}));
  // "http://127.0.0.1:…/" with `credentials` put before the host.
  const auto with = [](const std::string& credentials, const std::string& url) {
    return "http://" + credentials + "@" + url.substr(std::string("http://").size());
  };
  const std::string dead = testing::ClosedPortUrl();
  struct Case {
    std::string name;
    std::string url;
    std::vector<std::string> mirrors;
    std::function<void()> setup;  // of the server's misbehaviour
    bool installs;
    std::string next_server;  // the retry line's server asked next, as the log names it
  };
  const Case cases[] = {
      {"a dead server and a mirror, both with passwords",
       with("alice:alice-secret", dead),
       {with("bob:bob-secret", mirror.Url("/"))},
       [] {},
       true,
       "; следующий сервер: " + mirror.Url("/files.lst.bz2")},
      {"a file the server lacks, from a mirror with a password",
       with("alice:alice-secret", server_->Url("/")),
       {with("bob:bob-secret", mirror.Url("/"))},
       [&] { server_->ErrorStatus("/b.dat.bz2", 404, "none"); },
       true,
       "; следующий сервер: " + mirror.Url("/b.dat.bz2")},
      {"a password with an escaped @ and a user name alone",
       with("alice:alice%40-secret", dead),
       {with("bob-secret", mirror.Url("/"))},
       [] {},
       true,
       "; следующий сервер: " + mirror.Url("/files.lst.bz2")},
      {"no server that answers",
       with("alice:alice-secret", dead),
       {with("bob:bob-secret", testing::ClosedPortUrl())},
       [] {},
       false,
       "; следующий сервер: "},
  };
  for (const Case& c : cases) {
    fs::remove(Path("game/a.dat"));
    fs::remove(Path("game/b.dat"));
    server_->Heal("/b.dat.bz2");
    c.setup();
    Lines reasons;
    Run({.url = c.url, .log_folder = "state/" + c.name, .mirrors = c.mirrors}, &reasons);
    EXPECT_EQ(reasons.empty(), c.installs) << c.name;
    const std::string log = ReadFile("state/" + c.name + "/updates.log");
    EXPECT_NE(log.find(c.next_server), std::string::npos) << c.name << "\n" << log;
    Lines seen_texts = reasons;
    seen_texts.push_back(log);
    for (const std::string& seen : seen_texts) {
      EXPECT_EQ(seen.find("secret"), std::string::npos) << c.name << "\n" << seen;
      EXPECT_EQ(seen.find('@'), std::string::npos) << c.name << "\n" << seen;
    }
  }
}

TEST_F(UpdateRun, AFailedLineIsTakenUpWhereItStoppedByTheNextRun) {
  const Lines queued = {Offer("one.dat", std::string(600, '1') + testing::MixedBytes(300)),
                        Offer("two.dat", "2")};
  const std::size_t manifest = PublishManifest(Manifest(3, {}, queued));
  server_->CutAfter("/one.dat.bz2", 100);
  Lines reasons;
  Run({.at_revision = 2}, &reasons);
  EXPECT_FALSE(InGame("one.dat"));
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "Не удалось скачать one.dat")) << reasons[0];
  EXPECT_TRUE(fs::exists("one.dat.bz2.tolvane-resume"));

  server_->Heal("/one.dat.bz2");
  const std::size_t size = sizes_["one.dat"];
  Expected expected;
  expected.Start(manifest)
      .Scan({"one.dat", "two.dat"})
      .Then("SetGaugeMax 1 1")
      .Status("Скачиваю one.dat")
      .Then("SetGaugeMax 0 " + std::to_string(size))
      .Then("SetFileProgress 100")  // the 100 bytes the cut left are kept
      .Fetch(size)
      .Status("Извлекаю one.dat")
      .Extract(size)
      .Then("SetTotalProgress 1")
      .Install(1, "two.dat", sizes_["two.dat"])
      .Downloaded(3, "Все файлы были успешно обновлены!");
  EXPECT_EQ(Run({.at_revision = 2}), expected.lines);
  EXPECT_EQ(Game("one.dat"), std::string(600, '1') + testing::MixedBytes(300));
  EXPECT_EQ(Game("two.dat"), "2");
  EXPECT_FALSE(fs::exists("one.dat.bz2.tolvane-resume"));
}

// A server that refuses the rest of a cut file (busy, say) fails the line with its answer, and the
// part that came stays for the run after, which asks only for the rest.
TEST_F(UpdateRun, APartialDownloadOutlivesARefusalOfItsRest) {
  const std::string content = testing::MixedBytes(20000, 9);
  PublishManifest(Manifest(2, {}, {Offer("a.dat", content)}));
  server_->CutAfter("/a.dat.bz2", 5000);
  Run({});
  ASSERT_EQ(fs::file_size(Path("game/a.dat.bz2")), 5000u);
  server_->ErrorStatus("/a.dat.bz2", 503, "busy");
  Lines reasons;
  Run({}, &reasons);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "Сервер ответил ошибкой 503")) << reasons[0];
  EXPECT_EQ(fs::file_size(Path("game/a.dat.bz2")), 5000u);
  EXPECT_TRUE(fs::exists(Path("game/a.dat.bz2.tolvane-resume")));
  server_->Heal("/a.dat.bz2");
  const Lines lines = Run({}, &reasons);
  EXPECT_TRUE(reasons.empty());
  EXPECT_TRUE(Game("a.dat") == content);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SetFileProgress 5000"), lines.end());
}

// A CDN that refuses ranges (403) does not stop the file for good: the part that came goes, and
// the file comes whole, once.
TEST_F(UpdateRun, AServerThatRefusesRangesGetsAskedForTheWholeFile) {
  const std::string content = testing::MixedBytes(20000, 7);
  PublishManifest(Manifest(2, {}, {Offer("a.dat", content)}));
  server_->CutAfter("/a.dat.bz2", 5000);
  Run({});
  ASSERT_EQ(fs::file_size(Path("game/a.dat.bz2")), 5000u);
  server_->RefuseRanges("/a.dat.bz2", 403);
  const std::size_t before = server_->Requests().size();
  Lines reasons;
  Run({}, &reasons);
  EXPECT_TRUE(reasons.empty()) << reasons[0];
  EXPECT_TRUE(Game("a.dat") == content);
  int asked = 0;
  const std::vector<testing::RecordedRequest> requests = server_->Requests();
  for (std::size_t i = before; i < requests.size(); ++i) asked += requests[i].path == "/a.dat.bz2";
  EXPECT_EQ(asked, 2);  // the refused rest, then the whole file
  ExpectNoLeftovers();
}

// The bytes a cut left may be of another file than the rest the server sends now (a publish in
// between, on a server that gives no validator): the digest judges, and the file is fetched whole
// once more.
TEST_F(UpdateRun, ATakenUpDownloadThatDoesNotCheckOutIsFetchedWholeOnce) {
  const std::string content = testing::MixedBytes(20000, 7);
  PublishManifest(Manifest(2, {}, {Offer("a.dat", content)}));
  server_->CutAfter("/a.dat.bz2", 5000);
  server_->OnlyFor("/a.dat.bz2", 1);
  Run({});
  ASSERT_EQ(fs::file_size(Path("game/a.dat.bz2")), 5000u);
  WriteFile("game/a.dat.bz2", std::string(5000, 'x'));  // the start of some other file
  const std::size_t before = server_->Requests().size();
  Lines reasons;
  Run({.log_folder = "state"}, &reasons);
  EXPECT_TRUE(reasons.empty()) << reasons[0];
  EXPECT_EQ(Game("a.dat"), content);
  EXPECT_EQ(server_->Requests().size() - before, 3u);  // the manifest, the rest, the whole file
  EXPECT_NE(ReadFile("state/updates.log").find("докачанный файл не прошёл проверку"),
            std::string::npos);
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace tolvane
