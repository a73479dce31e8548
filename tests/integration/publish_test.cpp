#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bzip2/bzip2_stream.h"
#include "digest/md5.h"
#include "manifest/manifest_reader.h"
#include "platform/http.h"
#include "publish/serve/serve.h"
#include "publish/signing/signing.h"
#include "publish/tree/publisher.h"
#include "run/run_downloads.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/sandbox.h"
#include "support/worker_harness.h"
#include "trust/minisign.h"
#include "trust/trusted_comment.h"
#include "util/cp1251.h"
#include "util/integer.h"
#include "util/misc.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using publish::BuildTree;
using publish::PublishOptions;

std::string Decompress(const fs::path& path) {
  TFileStream source(path.string(), TFileStream::Access::kRead);
  TBZDecompressionStream stream(source);
  std::string out;
  char buffer[65536];
  for (std::int32_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  return out;
}

using testing::Md5Of;

class Publisher : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    files_ = {
        {"system/l2.exe", testing::MixedBytes(70000, 1)},
        {"system/data/big.dat", testing::MixedBytes(1500000, 2)},
        {"Сохранения/файл.dat", testing::MixedBytes(3000, 3)},
        {"empty.txt", ""},
        {"tolvane-updater", "the launcher itself"},
    };
    for (const auto& [name, content] : files_) WriteFile("client/" + name, content);
    options_.client = Path("client");
    options_.out = Path("tree");
    options_.revision = 12;
    options_.critical = {"system/*"};
    options_.self = "tolvane-updater";
    options_.hosts = {{"127.0.0.1", "login.example"}};
  }

  // The manifest as the launcher reads it.
  ManifestReader Manifest() {
    WriteFile("files.lst", Decompress(Path("tree/files.lst.bz2")));
    return ManifestReader(Path("files.lst").string());
  }

  // Every file line of a section, checked against the client folder and the tree.
  std::vector<std::string> CheckSection(ManifestReader& manifest, const std::string& section) {
    std::vector<std::string> names;
    for (const std::string& line : manifest.ReadSection(section)) {
      if (line == "FAIL") break;
      const std::vector<std::string> fields = SplitFields(line, "|");
      EXPECT_EQ(fields.size(), 3u) << line;
      const std::string name = Cp1251ToUtf8(ReplaceAll(fields[2], "\\", "/"));
      const fs::path published = Path("tree") / (ReplaceAll(fields[2], "\\", "/") + ".bz2");
      EXPECT_TRUE(Decompress(published) == files_.at(name)) << name;
      EXPECT_EQ(fields[1], Md5Of(files_.at(name))) << name;
      EXPECT_EQ(StrToInt(fields[0]), static_cast<std::int32_t>(fs::file_size(published))) << name;
      names.push_back(name);
    }
    return names;
  }

  std::map<std::string, std::string> files_;
  PublishOptions options_;
};

TEST_F(Publisher, ATreeRoundTripsToTheClientFolder) {
  const auto report = BuildTree(options_);
  EXPECT_EQ(report.files, files_.size());
  EXPECT_EQ(report.compressed, files_.size());
  ManifestReader manifest = Manifest();
  EXPECT_EQ(manifest.ReadValue("settings", "Rev"), "12");
  EXPECT_EQ(manifest.ReadValue("settings", "ModHosts"), "1");
  EXPECT_EQ(manifest.ReadSection("hosts"), std::vector<std::string>{"127.0.0.1|login.example"});
  EXPECT_EQ(CheckSection(manifest, "self"), std::vector<std::string>{"tolvane-updater"});
  EXPECT_EQ(CheckSection(manifest, "files_critical"), std::vector<std::string>{"system/l2.exe"});
  EXPECT_EQ(CheckSection(manifest, "files_normal"),
            (std::vector<std::string>{"empty.txt", "system/data/big.dat", "Сохранения/файл.dat"}));
  EXPECT_FALSE(fs::exists(Path("tree/files.lst")));
  EXPECT_FALSE(fs::exists(Path("tree/files.lst.bz2.tmp")));
}

TEST_F(Publisher, ARepublishCompressesOnlyWhatChanged) {
  BuildTree(options_);
  const auto untouched = fs::last_write_time(Path("tree/system/data/big.dat.bz2"));
  EXPECT_EQ(BuildTree(options_).compressed, 0u);

  files_["system/l2.exe"] = "a new client";
  WriteFile("client/system/l2.exe", files_["system/l2.exe"]);
  fs::remove(Path("client/empty.txt"));
  files_.erase("empty.txt");
  options_.revision = 13;
  const auto report = BuildTree(options_);
  EXPECT_EQ(report.compressed, 1u);
  EXPECT_EQ(report.reused, files_.size() - 1);
  EXPECT_EQ(fs::last_write_time(Path("tree/system/data/big.dat.bz2")), untouched);
  EXPECT_FALSE(fs::exists(Path("tree/empty.txt.bz2")));
  ManifestReader manifest = Manifest();
  EXPECT_EQ(manifest.ReadValue("settings", "Rev"), "13");
  EXPECT_EQ(CheckSection(manifest, "files_critical"), std::vector<std::string>{"system/l2.exe"});
  EXPECT_EQ(CheckSection(manifest, "files_normal").size(), 2u);
}

TEST_F(Publisher, RefusesFilesTheLauncherCouldNotUseAndNamesThem) {
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"bad|name.dat", "bad|name.dat: \"|\" in the name"},
      {"sub/c:d.dat", "sub/c:d.dat: \":\" in the name"},
      {"日本.dat", "日本.dat: name has characters that Windows-1251 cannot hold"},
  };
  for (const Case& c : cases) {
    WriteFile("client/" + c.name, "x");
    try {
      BuildTree(options_);
      ADD_FAILURE() << "no refusal for " << c.name;
    } catch (const publish::PublishError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_FALSE(fs::exists(Path("tree/files.lst.bz2"))) << c.name;
    fs::remove(Path("client/" + c.name));
  }
  { std::ofstream huge(Path("client/huge.bin")); }
  fs::resize_file(Path("client/huge.bin"), std::uintmax_t{1} << 31);  // sparse: nothing is written
  EXPECT_THROW(BuildTree(options_), publish::PublishError);
}

TEST_F(Publisher, ServeHandsTheTreeToTheLaunchersDownload) {
  BuildTree(options_);
  publish::TreeServer server(Path("tree"), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  // The launcher asks for the manifest path's Windows-1251 bytes, percent-encoded.
  const std::string cases[] = {
      "files.lst.bz2",
      "system/l2.exe.bz2",
      "%D1%EE%F5%F0%E0%ED%E5%ED%E8%FF/%F4%E0%E9%EB.dat.bz2",
  };
  for (const std::string& path : cases) {
    bool fetched = false;
    testing::RecordingView view;
    testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
      fetched = FetchToFile(worker, base + path, Path("got.bz2").string()).stored;
    });
    EXPECT_TRUE(fetched) << path;
  }
  EXPECT_EQ(Decompress(Path("got.bz2")), files_.at("Сохранения/файл.dat"));
  bool outside = true;
  testing::RecordingView view;
  testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
    outside = FetchToFile(worker, base + "../client/empty.txt", Path("escape").string()).stored;
  });
  EXPECT_TRUE(outside);
  EXPECT_EQ(ReadFile("escape"), "Not found\n");  // never a file outside the tree
}

// The signature always names its channel: live unless the operator names another, so that a
// staging tree signed without a thought for channels is not taken for live by every launcher.
TEST_F(Publisher, ASignatureNamesLiveUnlessAnotherChannelIsGiven) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("");
  WriteFile("key.sec", keys.secret_key);
  options_.signing_key = publish::LoadSecretKey(Path("key.sec"), [] { return std::string(); });
  struct Case {
    std::string option;  // --channel; empty: not given
    std::string written;
  };
  for (const Case& c : {Case{"", "live"}, Case{"staging", "staging"}}) {
    options_.channel = c.option;
    ++options_.revision;
    BuildTree(options_);
    const auto signature = minisign::ParseSignature(ReadFile("tree/files.lst.bz2.minisig"));
    ASSERT_TRUE(signature) << c.option;
    EXPECT_EQ(minisign::ReadTrustedComment(signature->trusted_comment).channel, c.written)
        << signature->trusted_comment;
  }
}

// A signed tree: the signature verifies over the manifest with the key's public half, here and in
// the minisign program; its trusted comment carries the time, the revision, the channel and the
// expiry.
TEST_F(Publisher, ASignedTreeVerifiesWithTheKeyHereAndInMinisign) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("");
  WriteFile("key.pub", keys.public_key);
  WriteFile("key.sec", keys.secret_key);
  options_.signing_key = publish::LoadSecretKey(Path("key.sec"), [] {
    ADD_FAILURE() << "a key without a password asks for none";
    return std::string();
  });
  options_.expires_after_days = 30;
  options_.channel = "live";
  BuildTree(options_);
  const auto key = minisign::ParsePublicKey(keys.public_key);
  ASSERT_TRUE(key);
  const auto signature = minisign::ParseSignature(ReadFile("tree/files.lst.bz2.minisig"));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(signature->prehashed);
  EXPECT_EQ(minisign::Verify(*signature, {*key}, ReadFile("tree/files.lst.bz2")),
            minisign::Verdict::kValid);
  EXPECT_NE(signature->trusted_comment.find("\trev:12\t"), std::string::npos);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const minisign::TrustedComment comment = minisign::ReadTrustedComment(signature->trusted_comment);
  EXPECT_EQ(comment.channel, "live");
  EXPECT_NEAR(static_cast<double>(comment.timestamp.value_or(0) - now), 0.0, 60.0);
  const std::optional<std::int64_t> expires = comment.expires;
  ASSERT_TRUE(expires);
  EXPECT_NEAR(static_cast<double>(*expires - now), 30 * 86400.0, 60.0);
  const std::string check = "minisign -V -q -p " + Path("key.pub").string() + " -m " +
                            Path("tree/files.lst.bz2").string() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

// A password-protected key, as minisign protects it: the right password opens it and the
// minisign program signs with it; a wrong one is refused by name.
TEST_F(Publisher, APasswordProtectedKeyOpensOnlyWithItsPassword) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("correct horse");
  WriteFile("key.pub", keys.public_key);
  WriteFile("key.sec", keys.secret_key);
  const auto key = publish::LoadSecretKey(Path("key.sec"), [] { return "correct horse"; });
  const auto check = minisign::ParseSignature(minisign::SignMessage(key, "bytes", "rev:1"));
  ASSERT_TRUE(check);
  EXPECT_EQ(minisign::Verify(*check, {*minisign::ParsePublicKey(keys.public_key)}, "bytes"),
            minisign::Verdict::kValid);
  try {
    publish::LoadSecretKey(Path("key.sec"), [] { return "wrong"; });
    ADD_FAILURE() << "a wrong password opened the key";
  } catch (const publish::PublishError& error) {
    EXPECT_NE(std::string(error.what()).find("wrong password"), std::string::npos);
  }
  WriteFile("message", "signed by minisign");
  const std::string sign = "printf 'correct horse\\n' | minisign -S -s " +
                           Path("key.sec").string() + " -m " + Path("message").string() +
                           " >/dev/null 2>&1 && minisign -V -q -p " + Path("key.pub").string() +
                           " -m " + Path("message").string() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(sign.c_str()), 0);
}

// The first line of the answer to a request sent over a socket exactly as written: a client library
// would clean the path before sending it.
std::string RawStatusLine(int port, const std::string& target) {
  const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{5, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(connection, request.data(), request.size(), 0);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(connection, buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, n);
  }
  ::close(connection);
  return answer.substr(0, answer.find("\r\n"));
}

// A second trial server on a port already served would share its requests with the first.
TEST_F(Publisher, ServeRefusesAPortAlreadyServed) {
  BuildTree(options_);
  const publish::TreeServer first(Path("tree"), 0);
  try {
    const publish::TreeServer second(Path("tree"), first.Port());
    ADD_FAILURE() << "a second server took port " << first.Port();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot listen on 127.0.0.1:" + std::to_string(first.Port()));
  }
}

TEST_F(Publisher, ServeRefusesEveryPathThatLeavesItsTree) {
  BuildTree(options_);
  fs::create_directory_symlink("/etc", Path("tree/system/link"));
  const publish::TreeServer server(Path("tree"), 0);
  const std::string refused[] = {
      "//etc/passwd",
      "/../../../../etc/passwd",
      "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
      "/..%2f..%2f..%2fetc%2fpasswd",
      "/system%5c..%5c..%5cfiles.lst.bz2",
      "/system\\..\\files.lst.bz2",
      "/C:/Windows/win.ini",
      "/c:%5cwindows%5cwin.ini",
      "/system/link/passwd",
      "/./files.lst.bz2",
      "/system//l2.exe.bz2",
      "/files.lst.bz2%00.txt",
      "/%2fetc%2fpasswd",
  };
  for (const std::string& target : refused) {
    const std::string status = RawStatusLine(server.Port(), target);
    EXPECT_EQ(status.find(" 200 "), std::string::npos) << target << ": " << status;
    EXPECT_FALSE(status.empty()) << target << ": no answer";
  }
  EXPECT_NE(RawStatusLine(server.Port(), "/files.lst.bz2").find(" 200 "), std::string::npos);
  EXPECT_NE(RawStatusLine(server.Port(), "/system/l2.exe.bz2").find(" 200 "), std::string::npos);
}

}  // namespace
}  // namespace tolvane
