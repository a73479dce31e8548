#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/minisign_signer.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"
#include "trust/signed_state.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::Expected;
using testing::Lines;
using testing::Md5Of;
using testing::Mentions;
using testing::UpdateRun;

TEST_F(UpdateRun, WithATrustedKeyASignedManifestInstallsLikeAnUnsignedOne) {
  const testing::TestSigner signer;
  const std::string map = Offer("a.dat", "a map");
  const std::string text = Manifest(2, {}, {map});
  const std::size_t manifest = PublishManifest(text);
  // Built once from the steps of an ordinary install, so a signature may add no visible step in
  // either pass.
  const Lines expected = Expected().InstallsOneFile(manifest, "a.dat", sizes_["a.dat"], 2).lines;
  for (const bool prehashed : {true, false}) {
    // Without this the second pass would find the file up to date and install nothing. The signed
    // state of the first pass stays, so the second also shows that the same revision with the same
    // timestamp is accepted again.
    fs::remove(Path("game/a.dat"));
    WriteFile("www/files.lst.bz2.minisig",
              signer.Sign(ReadFile("www/files.lst.bz2"), "timestamp:1 rev:2", prehashed));
    Lines reasons;
    EXPECT_EQ(Run({.keys = signer.PublicKeyLine()}, &reasons), expected) << prehashed;
    EXPECT_TRUE(reasons.empty()) << reasons[0];
    EXPECT_EQ(Game("a.dat"), "a map");
  }
}

// What someone between the player and the server, or on the server, might send instead: none of it
// changes anything, and each says why.
TEST_F(UpdateRun, WithATrustedKeyNothingElseChangesAnything) {
  const testing::TestSigner signer;
  const testing::TestSigner stranger;
  const std::string map = Offer("a.dat", "a map");
  // Gives the manifest an entry of each kind that could change something: the hosts file, the
  // launcher itself and a game file. Using a refused manifest in any of these ways would then show
  // in the checks below.
  const auto manifest = [&map](int revision) {
    return "[settings]\r\nRev|" + std::to_string(revision) +
           "\r\nModHosts|1\r\n[/settings]\r\n[hosts]\r\n10.0.0.1|login.example\r\n[/hosts]\r\n"
           "[self]\r\nU.exe|" +
           Md5Of("evil") + "|10\r\n[/self]\r\n[files_critical]\r\n" + map +
           "\r\n[/files_critical]\r\n";
  };
  // Compresses without publishing, because several cases serve other bytes than those that were
  // signed.
  const auto compressed = [](const std::string& text) {
    return testing::Bzip2Compress(Utf8ToCp1251(text));
  };
  struct Case {
    std::string name;
    std::string served;     // the compressed manifest served
    std::string signature;  // empty: none is served
    std::string reason_part;
  };
  // Revision 6 is above the accepted 5, so this manifest is refused only for its signature or its
  // expiry, never for its age.
  const std::string good = compressed(manifest(6));
  // Each case breaks one thing. The older manifest has a valid signature and fails because 3 is
  // below 5; its bytes are compressed twice and must come out equal for that signature to fit. The
  // expired one is properly signed too, but its time has long passed.
  const Case cases[] = {
      {"no signature", good, "", "Сервер не отдал подпись списка обновлений"},
      {"changed after signing", compressed(manifest(7)), signer.Sign(good, "rev:6"),
       "Подпись не подходит к списку обновлений"},
      {"signed by an unknown key", good, stranger.Sign(good, "rev:6"),
       "подписан неизвестным ключом"},
      {"the signature of another file", good, signer.Sign("another file", "rev:6"),
       "Подпись не подходит к списку обновлений"},
      {"a signature that is none", good, "untrusted comment: x\nnot base64\n", "испорчена"},
      {"an older signed manifest", compressed(manifest(3)),
       signer.Sign(compressed(manifest(3)), "rev:3"), "Сервер отдал старый список обновлений"},
      {"an expired manifest", good, signer.Sign(good, "rev:6 expires:1000"),
       "Срок действия подписанного списка обновлений истёк"},
  };
  WriteFile("game/U.exe", "the launcher");
  // The folder accepted a signed revision 5 before.
  ASSERT_TRUE(WriteSignedState(Path("game/tolvane.signed").string(), {5, 0}));
  for (const Case& c : cases) {
    WriteFile("www/files.lst.bz2", c.served);
    // Takes away the signature of the case before, so that a case without one really serves none.
    fs::remove(Path("www/files.lst.bz2.minisig"));
    if (!c.signature.empty()) WriteFile("www/files.lst.bz2.minisig", c.signature);
    Lines reasons;
    const Lines lines = Run({.at_revision = 5, .keys = signer.PublicKeyLine()}, &reasons);
    EXPECT_EQ(lines.back(), "UnlockButtons") << c.name;
    // A refused run still ends in the usual order: the failure is shown and then the buttons are
    // unlocked, as the last two calls.
    EXPECT_EQ(lines[lines.size() - 2], "ShowStatus Обновление не удалось!") << c.name;
    // One cause gives one reason. The assertion also protects the reads of reasons[0] that follow.
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    EXPECT_FALSE(InGame("a.dat")) << c.name;
    EXPECT_EQ(Game("U.exe"), "the launcher") << c.name;
    EXPECT_EQ(ReadFile("etc/hosts"), "127.0.0.1\tlocalhost\n") << c.name;
    // rfind with position 0 matches only at the start of the string, so this finds a call
    // beginning with Store, such as StoreRevision.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("Store", 0) == 0;
    })) << c.name;
    // Neither the download nor its unpacked text may stay in the folder.
    EXPECT_FALSE(InGame("files.lst.bz2")) << c.name;
    EXPECT_FALSE(InGame("files.lst")) << c.name;
  }
  // A signature file without end is cut at its cap.
  fs::remove(Path("www/files.lst.bz2.minisig"));
  // The manifest itself is a good one, so the signature file is the only thing that can make this
  // run fail.
  WriteFile("www/files.lst.bz2", good);
  server_->Endless("/files.lst.bz2.minisig");
  Lines reasons;
  Run({.at_revision = 5, .keys = signer.PublicKeyLine()}, &reasons);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "longer than a signature file can be")) << reasons[0];
}

// A valid signature is not enough: the manifest must be as new as the last one this folder
// accepted (a lower revision, or the same revision signed earlier, is a replay), of the launcher's
// channel when it has one, and say when it expires in a way that reads. Whatever is refused leaves
// no manifest behind and the folder's signed state as it was; the first signed manifest a folder
// sees is taken whatever revision the folder claimed.
TEST_F(UpdateRun, ASignedManifestIsUsedOnlyWhenNoOlderThanTheLastAndOfTheChannel) {
  const testing::TestSigner signer;
  const std::string map = Offer("a.dat", "a map");
  struct Case {
    std::string name;
    std::optional<SignedState> last;  // what the folder accepted before; nothing: none
    int revision;                     // of the served manifest
    std::string comment;              // its signature's trusted comment
    std::string reason_part;          // empty: it is used
    std::int32_t at_revision = 0;
    std::string channel{};
  };
  const Case cases[] = {
      {"the same revision signed earlier", SignedState{6, 2000}, 6, "timestamp:1000\trev:6",
       "более раннюю сборку ревизии 6"},
      {"the same revision signed later (a rebuild)", SignedState{6, 1000}, 6,
       "timestamp:2000\trev:6", ""},
      {"a lower revision signed later", SignedState{6, 1000}, 5, "timestamp:3000\trev:5",
       "Сервер отдал старый список обновлений"},
      {"another deployment", SignedState{6, 1000}, 900, "timestamp:3000\tchannel:staging",
       "для канала «staging»", 0, "live"},
      {"no channel where another is expected", SignedState{6, 1000}, 7, "timestamp:3000",
       "подписан без канала", 0, "staging"},
      {"the launcher's channel", SignedState{6, 1000}, 7, "timestamp:3000\tchannel:live", "", 6,
       "live"},
      {"a revision forged before any signature", std::nullopt, 6, "timestamp:1000", "", 2147483647},
      {"an expiry in capitals", std::nullopt, 7, "timestamp:1 EXPIRES:1000",
       "Срок действия подписанного списка обновлений истёк"},
      {"an expiry with a blank", std::nullopt, 7, "timestamp:1 expires: 1000",
       "Срок действия подписанного списка обновлений истёк"},
      {"an expiry that is no time", std::nullopt, 7, "timestamp:1 expires:soon",
       "срок действия записан так, что его нельзя прочесть"},
      {"an expiry glued after a comma", std::nullopt, 7, "timestamp:1 file:a,expires:1000",
       "Срок действия подписанного списка обновлений истёк"},
      {"an expiry glued after a comma that is no time", std::nullopt, 7,
       "timestamp:1 file:a,expires:soon", "срок действия записан так, что его нельзя прочесть"},
      // The channel written (none, live, another) against the launcher's (none given, another).
      {"no channel, a launcher of none given", SignedState{6, 1000}, 7, "timestamp:3000", "", 6},
      {"live, a launcher of none given", SignedState{6, 1000}, 7, "timestamp:3000\tchannel:live",
       "", 6},
      {"staging, a launcher of none given", SignedState{6, 1000}, 900,
       "timestamp:3000\tchannel:staging",
       "для канала «staging», а этот лаунчер обновляется из канала «live»", 6},
      {"no channel, a live launcher", SignedState{6, 1000}, 7, "timestamp:3000", "", 6, "live"},
      {"live, a staging launcher", SignedState{6, 1000}, 7, "timestamp:3000\tchannel:live",
       "для канала «live», а этот лаунчер обновляется из канала «staging»", 6, "staging"},
      {"staging, a staging launcher", SignedState{6, 1000}, 900, "timestamp:3000\tchannel:staging",
       "", 6, "staging"},
  };
  const std::string state_path = Path("game/tolvane.signed").string();
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(Path("game"))) fs::remove_all(entry.path());
    if (c.last) {
      ASSERT_TRUE(WriteSignedState(state_path, *c.last)) << c.name;
    }
    PublishManifest(Manifest(c.revision, {map}, {}));
    WriteFile("www/files.lst.bz2.minisig", signer.Sign(ReadFile("www/files.lst.bz2"), c.comment));
    Lines reasons;
    const Lines lines =
        Run({.at_revision = c.at_revision, .keys = signer.PublicKeyLine(), .channel = c.channel},
            &reasons);
    EXPECT_FALSE(InGame("files.lst")) << c.name;
    EXPECT_FALSE(InGame("files.lst.bz2")) << c.name;
    const std::optional<SignedState> stored = ReadSignedState(state_path);
    if (!c.reason_part.empty()) {
      ASSERT_EQ(reasons.size(), 1u) << c.name;
      EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
      EXPECT_FALSE(InGame("a.dat")) << c.name;
      EXPECT_EQ(stored.has_value(), c.last.has_value()) << c.name;
      if (stored && c.last) {
        EXPECT_EQ(stored->signed_at, c.last->signed_at) << c.name;
      }
      continue;
    }
    EXPECT_TRUE(reasons.empty()) << c.name << ": " << reasons[0];
    EXPECT_EQ(Game("a.dat"), "a map") << c.name;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "StoreRevision " + std::to_string(c.revision)),
              lines.end())
        << c.name;
    ASSERT_TRUE(stored) << c.name;
    EXPECT_EQ(stored->revision, c.revision) << c.name;
  }
}

// A staging tree signed with the live key, shown to a player of the live channel, is refused
// without a trace, so the live revisions that follow it are still taken. A folder that took such a
// tree before (an older launcher took any channel) is told which revision it holds and what the
// operator publishes to end the lock-out, and a higher live revision ends it.
TEST_F(UpdateRun, AnotherDeploymentsTreeNeverLocksTheLiveOneOut) {
  const testing::TestSigner signer;
  const std::string map = Offer("a.dat", "a map");
  struct Step {
    std::string name;
    int revision;         // of the served manifest
    std::string comment;  // its signature's trusted comment
    Lines reason_parts;   // empty: it is used
    int stored_revision;  // in the folder's signed state afterwards
  };
  const std::string state_path = Path("game/tolvane.signed").string();
  const auto play = [&](const Step& step) {
    SCOPED_TRACE(step.name);
    fs::remove(Path("game/a.dat"));
    PublishManifest(Manifest(step.revision, {map}, {}));
    WriteFile("www/files.lst.bz2.minisig",
              signer.Sign(ReadFile("www/files.lst.bz2"), step.comment));
    Lines reasons;
    Run({.keys = signer.PublicKeyLine()}, &reasons);
    if (step.reason_parts.empty()) {
      EXPECT_TRUE(reasons.empty()) << reasons[0];
      EXPECT_EQ(Game("a.dat"), "a map");
    } else {
      ASSERT_EQ(reasons.size(), 1u);
      for (const std::string& part : step.reason_parts) {
        EXPECT_TRUE(Mentions(reasons, part)) << part << ": " << reasons[0];
      }
      EXPECT_FALSE(InGame("a.dat"));
    }
    const std::optional<SignedState> stored = ReadSignedState(state_path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->revision, step.stored_revision);
  };

  ASSERT_TRUE(WriteSignedState(state_path, {6, 1000}));
  for (const Step& step : {
           Step{"the staging tree",
                900,
                "timestamp:3000\trev:900\tchannel:staging",
                {"для канала «staging»"},
                6},
           Step{"the next live revision", 7, "timestamp:3100\trev:7\tchannel:live", {}, 7},
           Step{"a live revision of a tree signed before channels",
                8,
                "timestamp:3200\trev:8",
                {},
                8},
       }) {
    play(step);
  }

  ASSERT_TRUE(WriteSignedState(state_path, {900, 3000}));
  for (const Step& step : {
           Step{"live after a staging tree was taken",
                9,
                "timestamp:3300\trev:9\tchannel:live",
                {"ревизия 9", "уже приняла подписанный список ревизии 900",
                 "опубликовать ревизию выше 900, подписанную для канала «live»"},
                900},
           Step{"a live revision above it", 901, "timestamp:3400\trev:901\tchannel:live", {}, 901},
       }) {
    play(step);
  }
}

}  // namespace
}  // namespace tolvane
