// The rollback of a published tree to an earlier revision's content, as a new revision: what each
// build keeps for it and prunes, the refusals that write nothing, the check of what is kept, and a
// player that trusts a key going back to the good content.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "publish/release/tree_check.h"
#include "publish/signing/signing.h"
#include "publish/tree/compress.h"
#include "publish/tree/published_revision.h"
#include "publish/tree/publisher.h"
#include "publish/tree/rollback.h"
#include "run/update_run.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/publisher_process.h"
#include "support/served_sandbox.h"
#include "support/worker_harness.h"
#include "trust/minisign.h"
#include "trust/signed_state.h"
#include "util/cp1251.h"
#include "util/misc.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::Md5Of;
using Client = std::map<std::string, std::string>;  // UTF-8 path, content

// Three revisions of a client: small and large files changed, added and removed between them, a
// critical file that stops being one, and the launcher and a host of the first two revisions.
const std::vector<Client>& Revisions() {
  static const std::vector<Client> revisions = [] {
    const std::string big = testing::MixedBytes(1500000, 7);
    std::string big2 = big;
    big2.replace(700000, 4000, testing::MixedBytes(4000, 9));
    std::string big3 = big2;
    big3.replace(100000, 3000, testing::MixedBytes(3000, 10));
    return std::vector<Client>{
        {{"a.txt", "one"},
         {"gone.txt", "only in the first"},
         {"cfg/game.cfg", "rate=1"},
         {"data/big.dat", big},
         {"data/other.pak", testing::MixedBytes(1200000, 11)},
         {"Читать.txt", "привет"},
         {"Game.exe", "launcher 1"}},
        {{"a.txt", "two"},
         {"new.txt", "added in the second"},
         {"cfg/game.cfg", "rate=2"},
         {"data/big.dat", big2},
         {"data/other.pak", testing::MixedBytes(1200000, 11)},
         {"Читать.txt", "привет"},
         {"Game.exe", "launcher 2"}},
        {{"a.txt", "three, the bad one"},
         {"cfg/game.cfg", "rate=3"},
         {"data/big.dat", big3},
         {"third.txt", "added in the third"},
         {"Читать.txt", "привет"}},
    };
  }();
  return revisions;
}

// Every file of the folder below `folder` with its content, names as the file system has them.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().lexically_relative(folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

using testing::RunPublisher;

class Rollback : public testing::Sandbox {
 protected:
  // Publishes `client` as the next revision into `tree`, with the first two revisions' launcher,
  // host and critical file.
  publish::PublishReport Build(const Client& client, std::size_t keep = 10,
                               const std::string& tree = "tree") {
    fs::remove_all(Path("client"));
    for (const auto& [path, content] : client) WriteFile("client/" + path, content);
    publish::PublishOptions options{.client = Path("client"), .out = Path(tree)};
    options.threads = 2;
    options.keep_revisions = keep;
    options.checksum = true;
    if (client.contains("Game.exe")) {
      options.self = "Game.exe";
      options.critical = {"cfg/*"};
      options.hosts = {{"10.0.0.1", "login.example"}};
    }
    return publish::BuildTree(options);
  }

  void BuildAll(std::size_t keep = 10) {
    for (const Client& client : Revisions()) Build(client, keep);
  }

  // Every file the tree's manifest names, decoded from its .bz2.
  Client Served(const std::string& tree = "tree") const {
    Client files;
    const auto content = publish::ReadPublishedManifest(Path(tree + "/files.lst.bz2"));
    for (const manifest::FileEntry& file : publish::FilesOf(content)) {
      const std::string served = ReplaceAll(file.path, "\\", "/");
      const std::string bytes =
          testing::DecompressFile(Path(tree + "/" + served + ".bz2").string());
      EXPECT_EQ(Md5Of(bytes), file.digest) << served;
      files[Cp1251ToUtf8(served)] = bytes;
    }
    return files;
  }

  std::vector<std::string> Faults(const std::string& tree = "tree") const {
    return publish::CheckTree(Path(tree), {.threads = 2}).faults;
  }

  // The names in the chunk folder of a kind: kept manifests or kept contents.
  std::set<std::string> Kept(const std::string& ending) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("tree/chunks"))) {
      const std::string name = entry.path().filename().string();
      const bool manifest = name.ends_with(".files.lst.bz2");
      if (name.ends_with(ending) && (manifest || name.size() == 36)) names.insert(name);
    }
    return names;
  }

  // No work folder of a rollback is left beside the tree.
  void ExpectNoWorkFolder() const {
    for (const auto& entry : fs::directory_iterator(Path(""))) {
      EXPECT_EQ(entry.path().filename().string().find(".tolvane-rollback-"), std::string::npos)
          << entry.path();
    }
  }
};

// Back to the second revision as the fourth, then to the first as the fifth: every file of the
// result decodes to that revision's content, with its launcher, host and critical file, whether
// it came from the tree's own .bz2, a kept .bz2 or a large file's index and packs; the tree holds.
TEST_F(Rollback, TheResultIsTheEarlierRevisionsContentAsANewRevision) {
  BuildAll();
  struct Case {
    std::int32_t to;
    std::int32_t as;
  };
  for (const Case c : {Case{2, 4}, Case{1, 5}}) {
    SCOPED_TRACE(c.to);
    const auto report = publish::RollBack({.tree = Path("tree"), .to = c.to, .build = {}});
    EXPECT_EQ(report.to, c.to);
    EXPECT_EQ(report.build.revision, c.as);
    EXPECT_EQ(Served(), Revisions()[c.to - 1]);
    const auto content = publish::ReadPublishedManifest(Path("tree/files.lst.bz2"));
    EXPECT_EQ(content.revision, c.as);
    ASSERT_TRUE(content.self);
    EXPECT_EQ(content.self->path, "Game.exe");
    ASSERT_EQ(content.critical_files.size(), 1u);
    EXPECT_EQ(content.critical_files[0].path, "cfg\\game.cfg");
    ASSERT_EQ(content.hosts.size(), 1u);
    EXPECT_EQ(content.hosts[0].Line(), "10.0.0.1|login.example");
    EXPECT_EQ(Faults(), std::vector<std::string>{});
    ExpectNoWorkFolder();
  }
  // The third revision's content came back from what the rollbacks kept of it.
  const auto report = publish::RollBack({.tree = Path("tree"), .to = 3, .build = {}});
  EXPECT_EQ(report.build.revision, 6);
  EXPECT_EQ(Served(), Revisions()[2]);
  EXPECT_FALSE(publish::ReadPublishedManifest(Path("tree/files.lst.bz2")).self);
}

// Each refusal names its reason and writes nothing: the tree, beside it and in it, is as it was.
TEST_F(Rollback, ARefusalNamesWhyAndWritesNothing) {
  BuildAll(2);
  const std::string tree = Path("tree").string();
  const std::string a2 = "chunks/" + Md5Of("two") + ".bz2";
  const std::string new2 = "chunks/" + Md5Of("added in the second") + ".bz2";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit;
    std::vector<std::string> said;
    std::function<void()> plant = [] {};
  };
  const std::vector<Case> cases = {
      {"a revision not kept",
       {"--to", "1"},
       1,
       {"revision 1 is not kept in " + tree + " (kept: 2, 3)"}},
      {"a revision above the tree's", {"--to", "4"}, 1, {"--to 4 is above the tree's revision 3"}},
      {"a new revision below the tree's",
       {"--to", "2", "--rev", "2"},
       1,
       {"--rev 2 is not above the tree's revision 3", "leave out --rev to publish 4"}},
      {"a new revision that is the tree's",
       {"--to", "2", "--rev", "3"},
       1,
       {"--rev 3 is not above"}},
      {"kept contents missing",
       {"--to", "2"},
       1,
       {"revision 2 cannot be rolled back to", "a.txt (MD5 " + Md5Of("two") + ")",
        "new.txt (MD5 " + Md5Of("added in the second") + ")", "no " + a2},
       [&] {
         fs::remove(Path("tree/" + a2));
         fs::remove(Path("tree/" + new2));
       }},
      {"a tree without history",
       {"--to", "2"},
       1,
       {"keeps no revision's manifest"},
       [&] {
         for (const std::string& kept : Kept(".files.lst.bz2"))
           fs::remove(Path("tree/chunks/" + kept));
       }},
      {"a kept manifest of another revision",
       {"--to", "2"},
       1,
       {"2.files.lst.bz2: says revision 3"},
       [&] {
         fs::copy_file(Path("tree/chunks/3.files.lst.bz2"), Path("tree/chunks/2.files.lst.bz2"),
                       fs::copy_options::overwrite_existing);
       }},
      {"no --to", {}, 2, {"rollback needs --to"}},
      {"a --to that is no revision", {"--to", "two"}, 2, {"--to: 'two' is not a revision"}},
      {"--expires without --sign", {"--to", "2", "--expires", "3"}, 2, {"--expires needs --sign"}},
  };
  fs::copy(Path("tree"), Path("sound"), fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("tree"));
    fs::copy(Path("sound"), Path("tree"), fs::copy_options::recursive);
    c.plant();
    const auto before = Snapshot(Path(""));
    std::vector<std::string> args = {"rollback", tree};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string said;
    EXPECT_EQ(RunPublisher(args, said, Path("")), c.exit) << said;
    for (const std::string& part : c.said)
      EXPECT_NE(said.find(part), said.npos) << part << "\n" << said;
    EXPECT_EQ(Snapshot(Path("")), before);
    ExpectNoWorkFolder();
  }
  std::string said;
  EXPECT_EQ(RunPublisher({"rollback", "--to", "1"}, said, Path("")), 2) << said;
  EXPECT_EQ(
      RunPublisher({"rollback", Path("sound").string(), "--to", "2", "--list"}, said, Path("")), 2)
      << said;
  fs::create_directories(Path("empty"));
  EXPECT_EQ(RunPublisher({"rollback", Path("empty").string(), "--to", "1"}, said, Path("")), 1);
  EXPECT_NE(said.find("not a published tree"), said.npos) << said;
  EXPECT_EQ(Snapshot(Path("empty")), (std::map<std::string, std::string>{}));
}

// After the build's phases, the command says what it did, then the build's report; the new
// revision is the next one.
TEST_F(Rollback, TheCommandSaysWhatItRolledBack) {
  BuildAll();
  std::string said;
  ASSERT_EQ(RunPublisher({"rollback", Path("tree").string(), "--to", "2", "--threads", "2"}, said,
                         Path("")),
            0)
      << said;
  const std::size_t rolled_back =
      said.find("\nrolled back to the content of revision 2 as revision 4\n");
  ASSERT_NE(rolled_back, said.npos) << said;
  EXPECT_LT(said.find("build: writing the manifest"), rolled_back) << said;
  EXPECT_GT(said.find("published revision 4: 7 files"), rolled_back) << said;
  EXPECT_NE(said.find("removed 1 file"), said.npos) << said;
  EXPECT_EQ(Served(), Revisions()[1]);
}

// A work folder that cannot take the client is said with the system's reason and what the client
// takes; the tree is as it was and the work folder gone.
TEST_F(Rollback, AWorkFolderThatCannotBeWrittenSaysWhatTheClientTakes) {
  BuildAll();
  const auto before = Snapshot(Path(""));
  std::string said;
  // A file may not grow past 1000 blocks (at most 1 MB): the large file of the client cannot be
  // written, as on a disk that is full; the signal such a write raises is ignored, as a write then
  // fails with the reason.
  EXPECT_EQ(RunPublisher({"rollback", Path("tree").string(), "--to", "2"}, said, Path(""),
                         "trap '' XFSZ; ulimit -f 1000; "),
            1);
  // Either large file may be the one that fails first.
  EXPECT_NE(said.find("tolvane-publish: cannot write " + Path("").string() + ".tolvane-rollback-"),
            said.npos)
      << said;
  const std::string reason = ": File too large; the client of revision 2 takes 2.7 MB there";
  EXPECT_TRUE(said.find("big.dat" + reason) != said.npos ||
              said.find("other.pak" + reason) != said.npos)
      << said;
  EXPECT_EQ(Snapshot(Path("")), before);
  ExpectNoWorkFolder();
}

// With two revisions kept, each build keeps the manifests of those two and the contents only they
// need; a kept manifest that does not read leaves every kept content where it is.
TEST_F(Rollback, ThePruneKeepsTheHistoryOfTheKeptRevisionsOnly) {
  const auto client = [](int revision) {
    return Client{{"a.txt", "a " + std::to_string(revision)},
                  {"b.txt", revision % 2 ? "odd" : "even"},
                  {"only" + std::to_string(revision) + ".txt", "added once"}};
  };
  for (int revision = 1; revision <= 5; ++revision) {
    SCOPED_TRACE(revision);
    const auto report = Build(client(revision), 2);
    EXPECT_GT(report.delta.history_bytes, 0u);
    std::set<std::string> manifests = {std::to_string(revision) + ".files.lst.bz2"};
    // What the revision before had and this one no longer serves: its a.txt and b.txt, and its
    // file of its own ("added once" is served again by this revision's).
    std::set<std::string> contents;
    if (revision > 1) {
      manifests.insert(std::to_string(revision - 1) + ".files.lst.bz2");
      contents = {Md5Of("a " + std::to_string(revision - 1)) + ".bz2",
                  Md5Of(revision % 2 ? "even" : "odd") + ".bz2"};
    }
    EXPECT_EQ(Kept(".files.lst.bz2"), manifests);
    EXPECT_EQ(Kept(".bz2").size() - manifests.size(), contents.size());
    for (const std::string& content : contents) {
      EXPECT_TRUE(fs::exists(Path("tree/chunks/" + content))) << content;
    }
    EXPECT_EQ(Faults(), std::vector<std::string>{});
  }
  const auto before = Kept(".bz2");
  WriteFile("tree/chunks/5.files.lst.bz2", "not bzip2");
  Build(client(6), 2);
  for (const std::string& kept : before) {
    EXPECT_TRUE(fs::exists(Path("tree/chunks/" + kept))) << kept;
  }
}

// What verify finds wrong in what the tree keeps for rollbacks, each named with its file.
TEST_F(Rollback, VerifyNamesEveryFaultOfTheHistory) {
  BuildAll();
  const std::string a2 = "chunks/" + Md5Of("two") + ".bz2";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string named;
  };
  const std::vector<Case> cases = {
      {"a kept content gone", [&] { fs::remove(Path("tree/" + a2)); },
       a2 + ": missing; revision 2's a.txt needs it to be rolled back to"},
      {"a kept content of another content",
       [&] { WriteFile("tree/" + a2, testing::Bzip2Compress("zwei")); },
       a2 + ": decodes to MD5 " + Md5Of("zwei")},
      {"a kept content that is no bzip2", [&] { WriteFile("tree/" + a2, "plain"); },
       a2 + ": does not decode"},
      {"a kept manifest of another revision",
       [&] {
         fs::copy_file(Path("tree/chunks/2.files.lst.bz2"), Path("tree/chunks/1.files.lst.bz2"),
                       fs::copy_options::overwrite_existing);
       },
       "chunks/1.files.lst.bz2: says revision 2"},
      {"a kept manifest that does not read", [&] { WriteFile("tree/chunks/2.files.lst.bz2", "x"); },
       "chunks/2.files.lst.bz2: does not read"},
  };
  ASSERT_EQ(Faults(), std::vector<std::string>{});
  fs::copy(Path("tree"), Path("sound"), fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("tree"));
    fs::copy(Path("sound"), Path("tree"), fs::copy_options::recursive);
    c.plant();
    const auto faults = Faults();
    ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
    EXPECT_NE(faults[0].find(c.named), std::string::npos) << faults[0];
  }
}

// A player that trusts the tree's key takes the bad third revision, then the rollback to the
// second's content published as the fourth: it ends with the second revision's files.
class RollbackPlayer : public testing::ServedSandbox {
 protected:
  void SetUp() override {
    ServedSandbox::SetUp();
    fs::create_directories(Path("game"));
  }
  void TearDown() override {
    fs::current_path(Root());
    ServedSandbox::TearDown();
  }

  // One run of the player's update in its game folder; the revision it reached.
  std::int32_t Update(std::int32_t at_revision) {
    fs::current_path(Path("game"));
    testing::RecordingView view;
    std::int32_t reached = 0;
    const std::string error =
        testing::ErrorText(testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
          worker.options.updates_url = server_->Url("");
          worker.options.at_revision = at_revision;
          worker.options.hosts_folder = Path("etc").string();
          worker.options.jobs = 2;
          worker.options.trusted_keys = {*minisign::ParsePublicKey(minisign::PublicKeyLine(key_))};
          RunUpdate(worker);
          reached = worker.state.at_revision;
        }));
    fs::current_path(Root());
    EXPECT_EQ(error, "");
    EXPECT_EQ(view.reasons, std::vector<std::string>{});
    return reached;
  }

  std::string Game(const std::string& path) const { return ReadFile("game/" + path); }

  minisign::SecretKey key_ = publish::NewSecretKey();
};

TEST_F(RollbackPlayer, RollbackTestedWithASignedPlayer) {
  for (const Client& client : Revisions()) {
    fs::remove_all(Path("client"));
    Client files = client;
    files.erase("Game.exe");  // the player here is no launcher that replaces itself
    for (const auto& [path, content] : files) WriteFile("client/" + path, content);
    publish::BuildTree({.client = Path("client"),
                        .out = Path("www"),
                        .threads = 2,
                        .signing_key = key_,
                        .checksum = true});
  }
  EXPECT_EQ(Update(0), 3);
  EXPECT_EQ(Game("a.txt"), "three, the bad one");

  publish::PublishOptions signing{.threads = 2, .signing_key = key_};
  const auto report = publish::RollBack({.tree = Path("www"), .to = 2, .build = signing});
  EXPECT_EQ(report.build.revision, 4);
  EXPECT_EQ(Update(3), 4);
  for (const auto& [path, content] : Revisions()[1]) {
    if (path != "Game.exe") {
      EXPECT_EQ(Game(path), content) << path;
    }
  }
  const std::optional<SignedState> state =
      ReadSignedState(Path("game/" + std::string(kSignedStateFile)).string());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->revision, 4);
}

}  // namespace
}  // namespace tolvane
