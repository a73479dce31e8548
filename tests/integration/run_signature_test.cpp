#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/minisign_signer.h"
#include "support/test_server.h"
#include "support/update_run_fixture.h"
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
  const Lines expected = Expected().InstallsOneFile(manifest, "a.dat", sizes_["a.dat"], 2).lines;
  for (const bool prehashed : {true, false}) {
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
  const auto manifest = [&map](int revision) {
    return "[settings]\r\nRev|" + std::to_string(revision) +
           "\r\nModHosts|1\r\n[/settings]\r\n[hosts]\r\n10.0.0.1|login.example\r\n[/hosts]\r\n"
           "[self]\r\nU.exe|" +
           Md5Of("evil") + "|10\r\n[/self]\r\n[files_critical]\r\n" + map +
           "\r\n[/files_critical]\r\n";
  };
  const auto compressed = [](const std::string& text) {
    return testing::Bzip2Compress(Utf8ToCp1251(text));
  };
  struct Case {
    std::string name;
    std::string served;     // the compressed manifest served
    std::string signature;  // empty: none is served
    std::string reason_part;
  };
  const std::string good = compressed(manifest(6));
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
  for (const Case& c : cases) {
    WriteFile("www/files.lst.bz2", c.served);
    fs::remove(Path("www/files.lst.bz2.minisig"));
    if (!c.signature.empty()) WriteFile("www/files.lst.bz2.minisig", c.signature);
    Lines reasons;
    const Lines lines = Run({.at_revision = 5, .keys = signer.PublicKeyLine()}, &reasons);
    EXPECT_EQ(lines.back(), "UnlockButtons") << c.name;
    EXPECT_EQ(lines[lines.size() - 2], "ShowStatus Обновление не удалось!") << c.name;
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(Mentions(reasons, c.reason_part)) << c.name << ": " << reasons[0];
    EXPECT_FALSE(InGame("a.dat")) << c.name;
    EXPECT_EQ(Game("U.exe"), "the launcher") << c.name;
    EXPECT_EQ(ReadFile("etc/hosts"), "127.0.0.1\tlocalhost\n") << c.name;
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("Store", 0) == 0;
    })) << c.name;
    EXPECT_FALSE(InGame("files.lst.bz2")) << c.name;
  }
  // A signature file without end is cut at its cap.
  fs::remove(Path("www/files.lst.bz2.minisig"));
  WriteFile("www/files.lst.bz2", good);
  server_->Endless("/files.lst.bz2.minisig");
  Lines reasons;
  Run({.at_revision = 5, .keys = signer.PublicKeyLine()}, &reasons);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_TRUE(Mentions(reasons, "longer than a signature file can be")) << reasons[0];
}

}  // namespace
}  // namespace tolvane
