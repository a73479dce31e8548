#include "trust/trust_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/minisign_signer.h"
#include "support/sandbox.h"
#include "trust/minisign.h"
#include "trust/trusted_comment.h"

namespace tolvane {
namespace {

constexpr const char* kManifest = "[settings]\r\nRev|7\r\n";

enum class SignedBy { kOurKey, kStranger, kNobody, kGarbage };

struct Row {
  const char* name;
  SignedBy signed_by;
  std::string comment;  // the trusted comment signed
  std::optional<TrustQuery::Comment> asked;
  std::optional<TrustRefusal> expected;  // nothing: accepted
  std::string served = kManifest;        // what the signature is checked over
  std::string comment_after = {};        // a trusted comment put in after signing
};

// Trusted for the live channel at time 1000, of revision 7.
TrustQuery::Comment Tree(std::string channel = {}) {
  return {.channel = std::move(channel), .now = 1000, .revision = 7};
}

// The manifest: its revision is not known before it is read, and nothing is stored yet.
TrustQuery::Comment Manifest(std::string channel = {}) {
  return {.channel = std::move(channel), .now = 1000, .revision = {}};
}

const Row kRows[] = {
    {"a tree file as published", SignedBy::kOurKey,
     "timestamp:900\tfile:files.lst.bz2\trev:7\tchannel:live\texpires:2000", Tree(), std::nullopt},
    {"no signature beside it", SignedBy::kNobody, "", Tree(), TrustRefusal::kUnsigned},
    {"a signature file that is not one", SignedBy::kGarbage, "", Tree(), TrustRefusal::kUnreadable},
    {"signed by a key not trusted", SignedBy::kStranger, "rev:7", Tree(),
     TrustRefusal::kUnknownKey},
    {"a byte changed after signing", SignedBy::kOurKey, "rev:7", Tree(), TrustRefusal::kAltered,
     "[settings]\r\nRev|8\r\n"},
    {"its comment changed after signing", SignedBy::kOurKey, "rev:6", Tree(),
     TrustRefusal::kAltered, kManifest, "rev:7"},
    {"signed for another revision", SignedBy::kOurKey, "rev:8", Tree(),
     TrustRefusal::kOtherRevision},
    {"signed without a revision where one is asked", SignedBy::kOurKey, "timestamp:900", Tree(),
     TrustRefusal::kOtherRevision},
    {"an expiry that cannot be read", SignedBy::kOurKey, "rev:7 expires:soon", Tree(),
     TrustRefusal::kExpiryUnreadable},
    {"past its expiry", SignedBy::kOurKey, "rev:7 expires:999", Tree(), TrustRefusal::kExpired},
    {"on the last second of its expiry", SignedBy::kOurKey, "rev:7 expires:1000", Tree(),
     std::nullopt},
    {"signed for staging, followed live", SignedBy::kOurKey, "rev:7 channel:staging", Tree(),
     TrustRefusal::kOtherChannel},
    {"naming no channel, followed staging", SignedBy::kOurKey, "rev:7", Tree("staging"),
     TrustRefusal::kOtherChannel},
    {"naming no channel, followed live", SignedBy::kOurKey, "timestamp:900", Manifest(),
     std::nullopt},
    // "file:" is the operator's to read; a hand-signed file names its name on the signer's disk.
    {"naming another file", SignedBy::kOurKey, "rev:7 file:elsewhere.bz2", Tree(), std::nullopt},
    // The full client archive is signed by hand: only its signature is asked for.
    {"signed by hand with no comment asked", SignedBy::kOurKey,
     "timestamp:1\tfile:full_patch.rar\thashed channel:staging expires:5", std::nullopt,
     std::nullopt},
    {"by a key not trusted with no comment asked", SignedBy::kStranger, "timestamp:1", std::nullopt,
     TrustRefusal::kUnknownKey},
};

std::optional<std::string> SignatureOf(const Row& row, const testing::TestSigner& ours,
                                       const testing::TestSigner& stranger) {
  switch (row.signed_by) {
    case SignedBy::kNobody:
      return std::nullopt;
    case SignedBy::kGarbage:
      return std::string("untrusted comment: x\nnot base64\ntrusted comment: rev:7\nnot it\n");
    case SignedBy::kStranger:
      return stranger.Sign(kManifest, row.comment);
    case SignedBy::kOurKey:
      break;
  }
  std::string signature = ours.Sign(kManifest, row.comment);
  if (!row.comment_after.empty()) {
    const std::string line = "trusted comment: " + row.comment;
    signature.replace(signature.find(line), line.size(), "trusted comment: " + row.comment_after);
  }
  return signature;
}

TEST(TrustCheck, EachSignedInputGetsItsVerdict) {
  const testing::TestSigner ours;
  const testing::TestSigner stranger;
  const std::vector<minisign::PublicKey> keys = *minisign::ParsePublicKeyList(ours.PublicKeyLine());
  for (const Row& row : kRows) {
    const TrustVerdict verdict = CheckTrust(SignedContent{.bytes = [&row] { return row.served; }},
                                            SignatureOf(row, ours, stranger),
                                            TrustQuery{.keys = keys, .comment = row.asked});
    EXPECT_EQ(verdict.refusal, row.expected) << row.name;
  }
}

// A manifest's revision, read from it, against the last signed state the folder accepted.
TEST(TrustCheck, ASignedRevisionIsNeverOlderThanTheLastAccepted) {
  struct Case {
    std::string name;
    std::int64_t signed_at;
    std::optional<SignedState> last;
    std::optional<TrustRefusal> expected;
  };
  const Case cases[] = {
      {"nothing accepted yet", 900, std::nullopt, std::nullopt},
      {"a higher revision than the last accepted", 900, SignedState{6, 800}, std::nullopt},
      {"a lower revision than the last accepted", 900, SignedState{8, 100},
       TrustRefusal::kOlderRevision},
      {"the same revision signed before the last accepted", 400, SignedState{7, 500},
       TrustRefusal::kSignedEarlier},
      {"the same revision signed as the last accepted", 500, SignedState{7, 500}, std::nullopt},
  };
  for (const Case& c : cases) {
    minisign::TrustedComment comment;
    comment.timestamp = c.signed_at;
    EXPECT_EQ(SignedAgeRefusal(comment, 7, c.last), c.expected) << c.name;
  }
}

TEST(TrustCheck, AVerdictCarriesWhatTheCallersNameInTheirTexts) {
  const testing::TestSigner ours;
  const testing::TestSigner stranger;
  const std::vector<minisign::PublicKey> keys = *minisign::ParsePublicKeyList(ours.PublicKeyLine());
  const auto check = [&keys](const std::optional<std::string>& signature) {
    return CheckTrust(SignedContent{.bytes = [] { return std::string(kManifest); }}, signature,
                      TrustQuery{.keys = keys, .comment = Manifest()});
  };

  const TrustVerdict unknown = check(stranger.Sign(kManifest, "rev:7"));
  EXPECT_EQ(minisign::KeyIdText(unknown.key_id),
            minisign::KeyIdText(minisign::ParsePublicKey(stranger.PublicKeyLine())->key_id));

  const TrustVerdict unreadable = check(std::string("not a signature"));
  EXPECT_EQ(unreadable.why, "a signature file has four lines");

  const TrustVerdict expired = check(ours.Sign(kManifest, "timestamp:5 channel:live expires:9"));
  EXPECT_EQ(expired.refusal, TrustRefusal::kExpired);
  EXPECT_EQ(expired.comment_text, "timestamp:5 channel:live expires:9");
  EXPECT_EQ(expired.comment.expires, 9);
  EXPECT_EQ(expired.comment.timestamp, 5);
}

// Bytes are asked for only once the signature has been read: a manifest too large to read is
// refused for a missing signature first, as it always was.
TEST(TrustCheck, TheSignedBytesAreReadOnlyOnceTheSignatureIsRead) {
  for (const std::optional<std::string>& signature :
       {std::optional<std::string>(), std::optional<std::string>("not a signature")}) {
    bool read = false;
    const TrustVerdict verdict = CheckTrust(SignedContent{.bytes =
                                                              [&read] {
                                                                read = true;
                                                                return std::string(kManifest);
                                                              }},
                                            signature, TrustQuery{});
    EXPECT_FALSE(verdict.Accepted());
    EXPECT_FALSE(read);
  }
}

class TrustCheckFile : public testing::Sandbox {};

// The full client archive is checked from its file, piece by piece.
TEST_F(TrustCheckFile, AFileIsCheckedAsItIsOnDisk) {
  const testing::TestSigner ours;
  const std::vector<minisign::PublicKey> keys = *minisign::ParsePublicKeyList(ours.PublicKeyLine());
  const std::string archive = "Rar!\x1a\x07 an archive";
  const std::string signature = ours.Sign(archive, "timestamp:1\tfile:full_patch.rar");
  struct Case {
    std::string on_disk;
    std::optional<TrustRefusal> expected;
  };
  for (const Case& c : {Case{archive, std::nullopt}, Case{archive + "!", TrustRefusal::kAltered}}) {
    WriteFile("full_patch.rar", c.on_disk);
    const TrustVerdict verdict =
        CheckTrust(SignedContent{.path = platform::ToPlatformName(Path("full_patch.rar"))},
                   signature, TrustQuery{.keys = keys});
    EXPECT_EQ(verdict.refusal, c.expected) << c.on_disk;
  }
}

// The comment a tree is signed with, byte for byte as published trees carry it, and read back.
TEST(TrustedComment, WrittenAsTreesCarryItAndReadBack) {
  struct Case {
    minisign::TrustedComment comment;
    std::string text;
  };
  const Case cases[] = {
      {{.timestamp = 1700000000,
        .file = "files.lst.bz2",
        .expires = 1700086400,
        .channel = "live",
        .revision = 7},
       "timestamp:1700000000\tfile:files.lst.bz2\trev:7\tchannel:live\texpires:1700086400"},
      {{.timestamp = 5, .file = "chunks/chunks.3.lst", .channel = "staging", .revision = 3},
       "timestamp:5\tfile:chunks/chunks.3.lst\trev:3\tchannel:staging"},
      {{.revision = 1}, "rev:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(minisign::WriteTrustedComment(c.comment), c.text);
    const minisign::TrustedComment read = minisign::ReadTrustedComment(c.text);
    EXPECT_EQ(read.timestamp, c.comment.timestamp) << c.text;
    EXPECT_EQ(read.file, c.comment.file) << c.text;
    EXPECT_EQ(read.expires, c.comment.expires) << c.text;
    EXPECT_EQ(read.channel, c.comment.channel) << c.text;
    EXPECT_EQ(read.revision, c.comment.revision) << c.text;
    EXPECT_FALSE(read.expiry_unreadable) << c.text;
  }
}

// The public key file the publisher writes is the one the launcher reads, named by its key id.
TEST(Minisign, APublicKeyFileIsReadAsItsKey) {
  const minisign::SecretKey key = publish::NewSecretKey();
  const std::string file = minisign::PublicKeyFile(key);
  EXPECT_EQ(file.substr(0, file.find('\n')),
            "untrusted comment: minisign public key " + minisign::KeyIdText(key.key_id));
  const std::optional<minisign::PublicKey> read = minisign::ParsePublicKey(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->key_id, key.key_id);
  EXPECT_EQ(minisign::PublicKeyLine(key), file.substr(file.find('\n') + 1, 56));
}

}  // namespace
}  // namespace tolvane
