#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bzip2/bzip2_stream.h"
#include "publish/release/push.h"
#include "publish/release/sign_again.h"
#include "publish/release/tree_check.h"
#include "publish/serve/serve.h"
#include "publish/signing/signing.h"
#include "publish/tree/compress.h"
#include "publish/tree/publisher.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/publisher_process.h"
#include "support/sandbox.h"
#include "trust/minisign.h"
#include "trust/trusted_comment.h"
#include "util/cp1251.h"
#include "util/misc.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using publish::CheckTree;
using publish::TreeCheckOptions;

std::string Decompress(const fs::path& path) { return testing::DecompressFile(path.string()); }

// The one file of the chunk folder whose name ends so.
fs::path OneEndingIn(const fs::path& folder, const std::string& ending) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().string().ends_with(ending)) found.push_back(entry.path());
  }
  EXPECT_EQ(found.size(), 1u) << ending;
  return found.empty() ? fs::path() : found.front();
}

using testing::RunPublisher;

// A signed tree of two revisions: a large file changed between them (chunks, an index each and
// a patch from the first), a small one and a critical one.
class ReleasedTree : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    key_ = publish::NewSecretKey();
    keys_ = {*minisign::ParsePublicKey(minisign::PublicKeyLine(key_))};
    std::string big = testing::MixedBytes(1500000, 7);
    WriteFile("client/data/big.dat", big);
    WriteFile("client/system/game.exe", testing::MixedBytes(40000, 8));
    WriteFile("client/Читать.txt", "hello");
    Build(1);
    big.replace(700000, 4000, testing::MixedBytes(4000, 9));
    WriteFile("client/data/big.dat", big);
    Build(2);
  }

  void Build(std::int32_t revision) {
    publish::PublishOptions options;
    options.client = Path("client");
    options.out = Path("tree");
    options.revision = revision;
    options.critical = {"system/*"};
    options.signing_key = key_;
    options.checksum = true;
    publish::BuildTree(options);
  }

  std::vector<std::string> Faults(const std::vector<minisign::PublicKey>& keys) {
    return CheckTree(Path("tree"), TreeCheckOptions{.keys = keys, .threads = 2}).faults;
  }

  // Rewrites the manifest's text through `change` and compresses it again, its signature left.
  void EditManifest(const std::function<std::string(std::string)>& change) {
    WriteFile("files.lst", change(Decompress(Path("tree/files.lst.bz2"))));
    publish::CompressFile(Path("files.lst").string(), Path("tree/files.lst.bz2").string());
  }

  // A signature by the tree's key over the file as it is, with this trusted comment.
  void SignWith(const std::string& file, const minisign::TrustedComment& comment) {
    WriteFile(file + ".minisig",
              minisign::SignMessage(key_, ReadFile(file), minisign::WriteTrustedComment(comment)));
  }

  minisign::SecretKey key_;
  std::vector<minisign::PublicKey> keys_;
};

TEST_F(ReleasedTree, AFreshTreeHoldsAndCountsWhatItChecked) {
  const auto report = CheckTree(Path("tree"), TreeCheckOptions{.keys = keys_, .threads = 2});
  EXPECT_EQ(report.faults, std::vector<std::string>{});
  EXPECT_EQ(report.revision, 2);
  EXPECT_EQ(report.files, 3u);
  EXPECT_EQ(report.lists, 4u);  // the chunk and patch lists of both revisions
  EXPECT_EQ(report.indexes, 2u);
  EXPECT_EQ(report.patches, 1u);
  EXPECT_EQ(report.signatures, 5u);
}

// Each fault planted in a sound tree is named with its file and what is wrong.
TEST_F(ReleasedTree, EveryPlantedFaultIsNamedWithItsFile) {
  const auto past = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() -
                    60;
  const fs::path chunks = Path("tree/chunks");
  // The tree names its files in Windows-1251, as the manifest does; the faults in UTF-8.
  const std::string small = "tree/" + Utf8ToCp1251("Читать.txt") + ".bz2";
  // The manifest's lines of the small file and of the critical one, with their line ends.
  const std::string hello_size = std::to_string(fs::file_size(Path(small)));
  const std::string hello =
      Utf8ToCp1251("Читать.txt") + "|" + testing::Md5Of("hello") + "|" + hello_size + "\r\n";
  const std::string game = "system\\game.exe|" + testing::Md5Of(testing::MixedBytes(40000, 8)) +
                           "|" + std::to_string(fs::file_size(Path("tree/system/game.exe.bz2"))) +
                           "\r\n";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::vector<std::string> named;  // each a part of one fault line
  };
  const std::vector<Case> cases = {
      {"a .bz2 of other bytes",
       [&] {
         std::string bytes = ReadFile(small);
         bytes[bytes.size() / 2] ^= 0x55;
         WriteFile(small, bytes);
       },
       {"Читать.txt.bz2: does not decode"}},
      {"a .bz2 of another content",
       [&] {
         WriteFile("hello", "jello");
         publish::CompressFile(Path("hello").string(), Path(small).string());
       },
       {"Читать.txt.bz2: decodes to MD5 " + testing::Md5Of("jello") + ", the manifest says " +
        testing::Md5Of("hello")}},
      {"a .bz2 missing",
       [&] { fs::remove(Path("tree/system/game.exe.bz2")); },
       {"system/game.exe.bz2: missing"}},
      {"a manifest digest altered",
       [&] {
         EditManifest([](std::string text) {
           return ReplaceAll(text, testing::Md5Of("hello"), std::string(32, 'a'));
         });
       },
       {"Читать.txt.bz2: decodes to MD5 " + testing::Md5Of("hello") + ", the manifest says " +
            std::string(32, 'a'),
        "files.lst.bz2.minisig: does not match the file"}},
      {"the manifest's signature of the revision before",
       [&] { SignWith("tree/files.lst.bz2", {.timestamp = 1, .revision = 1}); },
       {"files.lst.bz2.minisig: signs revision 1, not 2"}},
      {"an expired signature",
       [&] { SignWith("tree/chunks/2.lst", {.timestamp = 1, .expires = past, .revision = 2}); },
       {"chunks/2.lst.minisig: expired"}},
      {"a list's signature missing",
       [&] { fs::remove(Path("tree/chunks/2.patches.minisig")); },
       {"chunks/2.patches.minisig: missing"}},
      {"a pack cut",
       [&] {
         for (const auto& entry : fs::directory_iterator(chunks)) {
           if (entry.path().extension() == ".pack") {
             fs::resize_file(entry.path(), fs::file_size(entry.path()) - 100);
           }
         }
       },
       {"big.dat: the chunks published for delta updates are wrong: the pack"}},
      {"an index gone",
       [&] {
         for (const auto& entry : fs::directory_iterator(chunks)) {
           if (entry.path().extension() == ".idx") fs::remove(entry.path());
         }
       },
       {"data/big.dat: the chunks published for delta updates are wrong: its index does not lie"}},
      {"a patch of other bytes",
       [&] {
         const std::string patch =
             "tree/chunks/" + OneEndingIn(chunks, ".patch").filename().string();
         std::string bytes = ReadFile(patch);
         bytes.back() ^= 1;
         WriteFile(patch, bytes);
       },
       {".patch: its bytes are not those its name says"}},
      {"the revision's chunk list gone",
       [&] { fs::remove(chunks / "2.lst"); },
       {"chunks/2.lst: missing"}},
      {"a path listed twice",
       [&] {
         EditManifest([&](std::string text) { return ReplaceAll(text, hello, hello + hello); });
       },
       {"files.lst.bz2: Читать.txt: listed twice in [files_normal]"}},
      {"a path listed twice, once in other letters",
       [&] {
         EditManifest([&](std::string text) {
           return ReplaceAll(text, hello,
                             hello + Utf8ToCp1251("ЧИТАТЬ.TXT") + hello.substr(hello.find('|')));
         });
       },
       {"files.lst.bz2: ЧИТАТЬ.TXT (as Читать.txt): listed twice in [files_normal]"}},
      {"a critical path listed as normal too",
       [&] {
         EditManifest([&](std::string text) {
           return ReplaceAll(text, "[files_normal]\r\n", "[files_normal]\r\n" + game);
         });
       },
       {"files.lst.bz2: system/game.exe: listed in both [files_critical] and [files_normal]"}},
      {"the launcher's own file listed as a file too",
       [&] {
         EditManifest([&](std::string text) {
           return ReplaceAll(text, "[self]\r\n", "[self]\r\n" + hello);
         });
       },
       {"files.lst.bz2: Читать.txt: the launcher's own file ([self]) is listed in "
        "[files_normal] too"}},
      {"a digest that is no MD5",
       [&] {
         EditManifest([](std::string text) {
           return ReplaceAll(text, testing::Md5Of("hello"), "NOT-AN-MD5");
         });
       },
       {"files.lst.bz2: [files_normal] Читать.txt: 'NOT-AN-MD5' is not an MD5"}},
      {"a size that is none",
       [&] {
         EditManifest([&](std::string text) {
           return ReplaceAll(text, hello, ReplaceAll(hello, "|" + hello_size, "|many"));
         });
       },
       {"files.lst.bz2: [files_normal] Читать.txt: its line has no size of its .bz2"}},
      {"a path out of the game folder",
       [&] {
         EditManifest([&](std::string text) {
           return ReplaceAll(text, hello,
                             hello + "..\\outside.txt" + hello.substr(hello.find('|')));
         });
       },
       {"files.lst.bz2: [files_normal] a path that leaves the game folder, which launchers pass "
        "over: ..\\outside.txt|"}},
  };
  fs::copy(Path("tree"), Path("sound"), fs::copy_options::recursive);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(Path("tree"));
    fs::copy(Path("sound"), Path("tree"), fs::copy_options::recursive);
    test.plant();
    const std::vector<std::string> faults = Faults(keys_);
    for (const std::string& part : test.named) {
      EXPECT_EQ(std::count_if(faults.begin(), faults.end(),
                              [&](const std::string& f) { return f.find(part) != f.npos; }),
                1)
          << part << "\nin:\n"
          << ::testing::PrintToString(faults);
    }
  }
}

// A file of the chunk folder that nothing names is said, with what becomes of it, but costs only
// room: the tree holds. One that cannot even be read fails it, for push cannot send it. The kept
// revisions' manifests and the earlier contents of small files are files the publisher writes.
TEST_F(ReleasedTree, FilesThatNoListNamesAreSaidAndOnlyAnUnreadableOneFails) {
  const std::string hash(32, 'a');
  const std::vector<std::pair<std::string, std::string>> planted = {
      {hash + ".idx", "no kept list names it (the next build removes it)"},
      {hash + ".pack", "no kept list names it (the next build removes it)"},
      {hash + ".patch", "no kept list names it (the next build removes it)"},
      {"2.lst.tmp", "left by a build that did not finish (the next build removes it)"},
      {"notes.txt", "not a file the publisher writes (no build removes it)"},
      {"02.lst", "not a file the publisher writes (no build removes it)"},
  };
  for (const auto& [name, note] : planted) WriteFile("tree/chunks/" + name, "x");
  // The build kept its manifest; an earlier content is planted beside it.
  ASSERT_TRUE(fs::exists(Path("tree/chunks/1.files.lst.bz2")));
  WriteFile("tree/chunks/" + testing::Md5Of("hello") + ".bz2", "not read by this check");
  const auto report = CheckTree(Path("tree"), TreeCheckOptions{.keys = keys_, .threads = 2});
  EXPECT_EQ(report.faults, std::vector<std::string>{});
  std::vector<std::string> expected;
  for (const auto& [name, note] : planted) expected.push_back("chunks/" + name + ": " + note);
  std::vector<std::string> warnings = report.warnings;
  std::sort(expected.begin(), expected.end());
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, expected);

  std::string said;
  EXPECT_EQ(RunPublisher({"verify", Path("tree").string()}, said, Path("")), 0) << said;
  EXPECT_NE(said.find("tolvane-publish: warning: " + Path("tree").string() +
                      ": chunks/notes.txt: not a file the publisher writes"),
            std::string::npos)
      << said;

  fs::create_symlink(Path("nowhere"), Path("tree/chunks/3.patches.tmp"));
  EXPECT_EQ(Faults(keys_), std::vector<std::string>{
                               "chunks/3.patches.tmp: cannot be read (No such file or directory); "
                               "left by a build that did not finish (the next build removes it)"});
}

TEST_F(ReleasedTree, AnotherKeyRefusesEverySignature) {
  const minisign::SecretKey other = publish::NewSecretKey();
  const auto faults = Faults({*minisign::ParsePublicKey(minisign::PublicKeyLine(other))});
  EXPECT_EQ(faults.size(), 5u) << ::testing::PrintToString(faults);
  for (const std::string& fault : faults) {
    EXPECT_NE(fault.find("signed by a key that is not the one given"), fault.npos) << fault;
  }
}

TEST_F(ReleasedTree, TheCommandSaysOneLineOrEveryFault) {
  WriteFile("key.pub", minisign::PublicKeyFile(key_));
  std::string said;
  EXPECT_EQ(
      RunPublisher({"verify", Path("tree").string(), "--public-key", Path("key.pub").string()},
                   said, Path("")),
      0)
      << said;
  EXPECT_NE(said.find("holds: revision 2: 3 files, 4 lists, 2 indexes, 1 patch, 5 signatures"),
            said.npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

  fs::remove(Path("tree/system/game.exe.bz2"));
  fs::remove(Path("tree/chunks/2.lst.minisig"));
  EXPECT_EQ(
      RunPublisher({"verify", Path("tree").string(), "--public-key", Path("key.pub").string()},
                   said, Path("")),
      1);
  EXPECT_NE(
      said.find("tolvane-publish: " + Path("tree").string() + ": system/game.exe.bz2: missing"),
      said.npos)
      << said;
  EXPECT_NE(said.find("chunks/2.lst.minisig: missing"), said.npos) << said;
  EXPECT_NE(said.find("tolvane-publish: 2 faults in"), said.npos) << said;

  EXPECT_EQ(RunPublisher({"push", Path("tree").string(), Path("mirror").string(), "--dry-run"},
                         said, Path("")),
            1);  // the tree does not hold
  EXPECT_NE(said.find("tolvane-publish: system/game.exe.bz2: missing"), said.npos) << said;
  EXPECT_FALSE(fs::exists(Path("mirror")));

  EXPECT_EQ(RunPublisher({"verify"}, said, Path("")), 2);
  EXPECT_EQ(RunPublisher({"push", Path("tree").string()}, said, Path("")), 2);
  // A key file that cannot be read is a failure of the work, not of the command line.
  EXPECT_EQ(RunPublisher({"verify", Path("tree").string(), "--public-key", Path("none").string()},
                         said, Path("")),
            1);
  EXPECT_NE(said.find("cannot read the public key file"), said.npos) << said;
}

// The trusted comment of a signature in the tree.
minisign::TrustedComment CommentOf(const fs::path& signature) {
  std::ifstream in(signature, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return minisign::ReadTrustedComment(minisign::ParseSignature(text)->trusted_comment);
}

// An expired tree signed again with a new key: every signature is the new key's, of its own
// revision, with the new expiry, and keeps the channel the tree was signed for.
TEST_F(ReleasedTree, SigningAgainRenewsEverySignatureAndKeepsTheChannel) {
  SignWith("tree/files.lst.bz2",
           {.timestamp = 1, .expires = 2, .channel = "staging", .revision = 2});
  ASSERT_EQ(Faults(keys_).size(), 1u);
  const minisign::SecretKey next = publish::NewSecretKey();
  const auto report =
      publish::SignTreeAgain({.tree = Path("tree"), .key = next, .expires_after_days = 3});
  EXPECT_EQ(report.revision, 2);
  EXPECT_EQ(report.channel, "staging");
  EXPECT_EQ(report.signed_files,
            (std::vector<std::string>{"chunks/1.lst", "chunks/2.lst", "chunks/1.patches",
                                      "chunks/2.patches", "files.lst.bz2"}));
  const std::vector<minisign::PublicKey> next_keys = {
      *minisign::ParsePublicKey(minisign::PublicKeyLine(next))};
  EXPECT_EQ(Faults(next_keys), std::vector<std::string>{});
  EXPECT_EQ(Faults(keys_).size(), 5u);  // the old key signs nothing any more
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (const char* signature : {"tree/files.lst.bz2.minisig", "tree/chunks/1.lst.minisig"}) {
    const minisign::TrustedComment comment = CommentOf(Path(signature));
    EXPECT_EQ(comment.channel, "staging") << signature;
    ASSERT_TRUE(comment.expires) << signature;
    EXPECT_NEAR(static_cast<double>(*comment.expires), static_cast<double>(now + 3 * 86400), 600)
        << signature;
  }
  EXPECT_EQ(CommentOf(Path("tree/chunks/1.lst.minisig")).revision, 1);
  EXPECT_EQ(CommentOf(Path("tree/files.lst.bz2.minisig")).revision, 2);

  publish::SignTreeAgain({.tree = Path("tree"), .key = next, .channel = "live"});
  EXPECT_EQ(CommentOf(Path("tree/files.lst.bz2.minisig")).channel, "live");
  EXPECT_FALSE(CommentOf(Path("tree/files.lst.bz2.minisig")).expires);
}

// A tree that does not hold is not signed: its faults are named and no signature changes.
TEST_F(ReleasedTree, ATreeThatDoesNotHoldIsNotSignedAgain) {
  fs::remove(Path("tree/system/game.exe.bz2"));
  const std::string before = ReadFile("tree/files.lst.bz2.minisig");
  try {
    publish::SignTreeAgain({.tree = Path("tree"), .key = publish::NewSecretKey()});
    ADD_FAILURE() << "signed";
  } catch (const publish::PublishError& error) {
    EXPECT_NE(std::string(error.what()).find("not signed:\nsystem/game.exe.bz2: missing"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(ReadFile("tree/files.lst.bz2.minisig"), before);
  EXPECT_EQ(Faults(keys_).size(), 1u);
}

// What the destination's manifest names that is not there: a .bz2, a list, an index, a pack or a
// patch. Files changed in place (a .bz2 of another content for a while) are not counted.
std::vector<std::string> NamedButMissing(const fs::path& destination) {
  if (!fs::exists(destination / "files.lst.bz2")) return {};
  std::vector<std::string> missing;
  for (const std::string& fault : CheckTree(destination, TreeCheckOptions{.threads = 1}).faults) {
    if (fault.find("missing") != fault.npos || fault.find("does not lie") != fault.npos) {
      missing.push_back(fault);
    }
  }
  return missing;
}

// A second revision pushed over the first, by each tool to a folder of this machine: at every
// step's end, and as often as a watcher can look during the steps, the destination's manifest
// names only files that are there; at the end the destination is the tree, what the second
// revision dropped is gone, and the build's own files never left the operator's machine.
TEST_F(ReleasedTree, PushSendsTheManifestLastAndPrunesAfter) {
  ::setenv("RCLONE_CONFIG_TRIAL_TYPE", "local", 1);
  ::setenv("RCLONE_CONFIG", Path("rclone.conf").c_str(), 1);  // none: the remote is the above
  struct Case {
    const char* name;
    std::string destination;
    fs::path folder;
  };
  const Case cases[] = {
      {"rsync to a folder", Path("mirror").string(), Path("mirror")},
      {"rclone to a remote", "rclone:trial:" + Path("remote").string(), Path("remote")},
  };
  // Revision 3 drops a file, adds one and changes the large one again: new content, a new pack,
  // index and patch, and files to prune.
  fs::copy(Path("tree"), Path("first"), fs::copy_options::recursive);
  fs::remove(Path("client/Читать.txt"));
  WriteFile("client/new/added.txt", "added in revision 3");
  std::string big = ReadFile("client/data/big.dat");
  big.replace(100000, 3000, testing::MixedBytes(3000, 10));
  WriteFile("client/data/big.dat", big);
  Build(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const publish::PushTarget target = publish::PushTargetOf(c.destination);
    publish::PushTree(Path("first"), target, false);
    ASSERT_EQ(Faults(keys_), std::vector<std::string>{});
    std::vector<std::string> order;
    std::atomic<bool> done{false};
    std::vector<std::string> seen;
    std::thread watcher([&] {
      while (!done) {
        for (const std::string& fault : NamedButMissing(c.folder)) seen.push_back(fault);
      }
    });
    publish::PushTree(Path("tree"), target, false, {}, [&](const publish::PushStep& step) {
      order.push_back(step.what);
      for (const std::string& fault : NamedButMissing(c.folder)) {
        ADD_FAILURE() << "after the " << step.what << " step: " << fault;
      }
    });
    done = true;
    watcher.join();
    EXPECT_EQ(seen, std::vector<std::string>{});
    EXPECT_EQ(order, (std::vector<std::string>{"content", "lists", "manifest signature", "manifest",
                                               "prune"}));
    EXPECT_EQ(CheckTree(c.folder, TreeCheckOptions{.keys = keys_}).faults,
              std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(c.folder / "new/added.txt.bz2"));
    EXPECT_FALSE(fs::exists(c.folder / (Utf8ToCp1251("Читать.txt") + ".bz2")));
    EXPECT_FALSE(fs::exists(c.folder / ".tolvane-publish.state"));
    EXPECT_TRUE(fs::exists(Path("tree/.tolvane-publish.state")));
  }
}

// A dry run changes nothing; a tree that does not hold is not pushed; a tool that fails stops
// the push before the manifest.
TEST_F(ReleasedTree, PushChangesNothingOnADryRunOrAFault) {
  const publish::PushTarget mirror = publish::PushTargetOf(Path("mirror").string());
  publish::PushTree(Path("tree"), mirror, true);
  EXPECT_FALSE(fs::exists(Path("mirror")));

  fs::remove(Path("tree/system/game.exe.bz2"));
  EXPECT_THROW(publish::PushTree(Path("tree"), mirror, false), publish::PublishError);
  EXPECT_FALSE(fs::exists(Path("mirror")));
  Build(3);

  WriteFile("blocked", "a file where the destination's folder would be");
  try {
    publish::PushTree(Path("tree"), publish::PushTargetOf(Path("blocked").string()), false);
    ADD_FAILURE() << "pushed";
  } catch (const publish::PublishError& error) {
    EXPECT_NE(std::string(error.what()).find("push stopped at its content step: rsync exited with"),
              std::string::npos)
        << error.what();
  }
}

// Sends one request of HTTP/1.0 to the loopback port and reads the answer to its end.
void RawRequest(int port, const std::string& request) {
  const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{10, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::send(connection, request.data(), request.size(), 0);
    char buffer[4096];
    while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
  }
  ::close(connection);
}

TEST_F(ReleasedTree, ServeLogsALinePerRequestWithTheBytesSent) {
  std::mutex lock;
  std::vector<std::string> lines;
  const publish::TreeServer server(Path("tree"), 0, [&](const std::string& line) {
    const std::lock_guard held(lock);
    lines.push_back(line);
  });
  const auto manifest = std::to_string(fs::file_size(Path("tree/files.lst.bz2")));
  const std::string host = " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  struct Case {
    std::string request;
    std::string logged;
  };
  const Case cases[] = {
      {"GET /files.lst.bz2" + host + "\r\n", "GET /files.lst.bz2 200 " + manifest},
      {"GET /chunks/2.lst" + host + "Range: bytes=3-12\r\n\r\n", "GET /chunks/2.lst 206 10"},
      {"HEAD /files.lst.bz2" + host + "\r\n", "HEAD /files.lst.bz2 200 0"},
      {"GET /../etc/passwd" + host + "\r\n", "GET /../etc/passwd 404 10"},
      {"GET /%D7%E8%F2%E0%F2%FC.txt.bz2" + host + "\r\n",
       "GET /%D7%E8%F2%E0%F2%FC.txt.bz2 200 " +
           std::to_string(fs::file_size(Path("tree/" + Utf8ToCp1251("Читать.txt") + ".bz2")))},
  };
  for (const Case& c : cases) RawRequest(server.Port(), c.request);
  // The line is written once the answer is sent, on the server's thread: waited for, not assumed.
  for (int i = 0; i < 1000; ++i) {
    {
      const std::lock_guard held(lock);
      if (lines.size() >= std::size(cases)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::lock_guard held(lock);
  ASSERT_EQ(lines.size(), std::size(cases)) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i], cases[i].logged);
}

}  // namespace
}  // namespace tolvane
