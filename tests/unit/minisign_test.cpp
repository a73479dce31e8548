/*
 * Follows a signature from its text to what a launcher may do with it. Keys and signature are
 * parsed first, Verify then checks the message and the trusted comment against the keys, and the
 * comment's words give expiry, timestamp, channel and revision. The signers here are made afresh,
 * so no fixed key is needed. Reading the words checks no signature, so a caller has to verify
 * before acting on them.
 */
#include "trust/minisign.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/minisign_signer.h"
#include "trust/trusted_comment.h"

namespace tolvane {
namespace {

using minisign::Verdict;

// Dereferences the parsed list without a check, as a signer's own line has to parse. The list
// holds one key, which the rotation case below takes by index 0.
std::vector<minisign::PublicKey> KeysOf(const testing::TestSigner& signer) {
  return *minisign::ParsePublicKeyList(signer.PublicKeyLine());
}

TEST(Minisign, VerifiesBothKindsAndRefusesWhatWasChanged) {
  const testing::TestSigner signer;
  const testing::TestSigner stranger;
  const std::string message = "[settings]\r\nRev|5\r\n";
  // The two kinds differ in what is signed: the message's hash when prehashed, the message itself
  // otherwise. Both must give the same verdicts.
  for (const bool prehashed : {true, false}) {
    const auto signature =
        minisign::ParseSignature(signer.Sign(message, "timestamp:1 rev:5", prehashed));
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->prehashed, prehashed);
    EXPECT_EQ(signature->trusted_comment, "timestamp:1 rev:5");
    EXPECT_EQ(minisign::Verify(*signature, KeysOf(signer), message), Verdict::kValid);
    EXPECT_EQ(minisign::Verify(*signature, KeysOf(signer), message + " "), Verdict::kBadSignature);
    // A signature carries the id of its key, so a key that is not in the list is reported as
    // unknown and not as a bad signature.
    EXPECT_EQ(minisign::Verify(*signature, KeysOf(stranger), message), Verdict::kUnknownKey);
    // A key rotation: the new key beside the old one.
    std::vector<minisign::PublicKey> both = KeysOf(stranger);
    // The matching key is put second, so a check that stopped at the first key would fail here.
    both.push_back(KeysOf(signer)[0]);
    EXPECT_EQ(minisign::Verify(*signature, both, message), Verdict::kValid);
    minisign::Signature changed = *signature;
    // The message and its signature are untouched here. The trusted comment is covered by a second
    // signature, and its failure has its own verdict.
    changed.trusted_comment = "timestamp:1 rev:9";
    EXPECT_EQ(minisign::Verify(changed, KeysOf(signer), message), Verdict::kBadTrustedComment);
  }
}

TEST(Minisign, RefusesSignatureFilesThatAreNotOne) {
  const testing::TestSigner signer;
  const std::string good = signer.Sign("x", "comment");
  // Where the second and third lines begin; the cases below cut and join the good text at these
  // places, each spoiling one thing.
  const std::size_t second = good.find('\n') + 1;
  const std::size_t third = good.find('\n', second) + 1;
  const std::string cases[] = {
      "",
      "untrusted comment: x\n",
      good.substr(0, third),                                   // two lines
      "comment: x" + good.substr(good.find('\n')),             // no untrusted comment
      good.substr(0, second) + "AAAA\n" + good.substr(third),  // a short signature
      good.substr(0, third) + "comment: x\n" + good.substr(good.rfind('\n', good.size() - 2) + 1),
      good + "one line too many\n",
      good.substr(0, good.size() - 5) + "!!!!\n",  // not base64
      std::string(5000, 'A'),
      "untrusted comment: " + std::string(2000, 'x') + good.substr(good.find('\n')),
  };
  for (const std::string& text : cases) {
    std::string why;
    // Each refusal must also fill in the reason, which is an optional argument, as the call after
    // the loop shows.
    EXPECT_FALSE(minisign::ParseSignature(text, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
  // The unchanged text still parses, so the refusals above come from the changes and not from the
  // signer.
  EXPECT_TRUE(minisign::ParseSignature(good));
}

TEST(Minisign, ReadsKeysAloneInAPubFileAndInLists) {
  const testing::TestSigner one;
  const testing::TestSigner two;
  EXPECT_TRUE(minisign::ParsePublicKey(one.PublicKeyLine()));
  EXPECT_TRUE(minisign::ParsePublicKey("untrusted comment: minisign public key\n" +
                                       one.PublicKeyLine() + "\n"));
  // Spaces, line ends, semicolons and commas all separate keys, and separators at either end add
  // no empty key.
  const auto list =
      minisign::ParsePublicKeyList(" " + one.PublicKeyLine() + ";\n" + two.PublicKeyLine() + ", ");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  // An empty text is a list of no keys, not a failure; a caller that needs a key has to look at
  // the size.
  EXPECT_EQ(minisign::ParsePublicKeyList("")->size(), 0u);
  // One bad key refuses the whole list, even with a good one before it, so a mistyped key is not
  // silently dropped.
  for (const std::string& bad : std::vector<std::string>{
           "RWQ", one.PublicKeyLine() + "AAAA", "not a key", one.PublicKeyLine().substr(4)}) {
    std::string why;
    EXPECT_FALSE(minisign::ParsePublicKeyList(one.PublicKeyLine() + " " + bad, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

// The words a launcher acts on. An expiry key of any case or spacing, or glued after a comma or the
// like, counts: one whose value is no time makes the comment unreadable rather than passed over,
// since the signer meant a limit. A longer key that ends in "expires", or a file of that name, is
// none.
TEST(Minisign, ReadsTheTrustedCommentsWords) {
  // Fields left out of a row keep their defaults and are still compared, so a short row also says
  // that the rest of the words are absent.
  struct Case {
    std::string comment;
    std::optional<std::int64_t> expires;
    bool expiry_unreadable = false;
    std::optional<std::int64_t> timestamp = std::nullopt;
    std::optional<std::string> channel = std::nullopt;
    std::optional<std::int64_t> revision = std::nullopt;
  };
  // Of several readable expiries the earliest counts: 50 and 40 give 40. An unreadable one beside
  // a readable one sets the flag and keeps the time, so x and 7 give both. A glued value runs to
  // the next blank, so "1000,rev:3" is no time. A number too large for 64 bits is unreadable, and
  // a bare "expires" counts as its own word but not after a comma.
  const Case cases[] = {
      {"timestamp:1700000000\trev:5\texpires:1800000000", 1800000000, false, 1700000000,
       std::nullopt, 5},
      {"expires:42", 42},
      {"timestamp:1 file:files.lst.bz2", std::nullopt, false, 1},
      {"noexpires:99", std::nullopt},
      {"EXPIRES:1000", 1000},
      {"expires: 1000", 1000},
      {"Expires = 1000 rev:3", 1000, false, std::nullopt, std::nullopt, 3},
      {"expires:50 expires:40", 40},
      {"expires:", std::nullopt, true},
      {"expires:soon", std::nullopt, true},
      {"expires:x expires:7", 7, true},
      {"rev:3 expires", std::nullopt, true, std::nullopt, std::nullopt, 3},
      {"expires:99999999999999999999", std::nullopt, true},
      {"channel:live\trev:3", std::nullopt, false, std::nullopt, "live", 3},
      {"timestamp:1\tfile:chunks/42.lst\trev:42", std::nullopt, false, 1, std::nullopt, 42},
      {"rev:-1", std::nullopt},
      {"rev:4x", std::nullopt},
      {"timestamp:soon", std::nullopt},
      {"timestamp:1 file:a,expires:1000", 1000, false, 1},
      {"file:a,expires:soon", std::nullopt, true},
      {"file:a,expires:", std::nullopt, true},
      {"file:a;EXPIRES=1000", 1000},
      {"file:a,expires : 1000", 1000},
      {"file:a,expires:1000,rev:3", std::nullopt, true},
      {"rev:3,expires:x", std::nullopt, true},
      {"file:a,expires:50 expires:40", 40},
      {"file:a,expires:x expires:7", 7, true},
      {"file:noexpires:5", std::nullopt},
      {"file:x-expires:5 rev:2", std::nullopt, false, std::nullopt, std::nullopt, 2},
      {"file:dir/expires rev:2", std::nullopt, false, std::nullopt, std::nullopt, 2},
      {"file:a,expires", std::nullopt},
  };
  for (const Case& c : cases) {
    const minisign::TrustedComment read = minisign::ReadTrustedComment(c.comment);
    EXPECT_EQ(read.expires, c.expires) << c.comment;
    // An empty expiry alone does not mean there is no limit; the flag has to be looked at too.
    EXPECT_EQ(read.expiry_unreadable, c.expiry_unreadable) << c.comment;
    EXPECT_EQ(read.timestamp, c.timestamp) << c.comment;
    EXPECT_EQ(read.channel, c.channel) << c.comment;
    EXPECT_EQ(read.revision, c.revision) << c.comment;
  }
}

TEST(Minisign, AChannelNameIsShortAndPlain) {
  for (const char* name : {"live", "staging-2", "eu.live_1"}) {
    EXPECT_TRUE(minisign::IsChannelName(name)) << name;
  }
  // Empty, 65 characters, a blank, a tab and letters outside ASCII are refused. A blank or a tab
  // would also split the name into two words of a trusted comment.
  for (const std::string& name : {std::string(), std::string(65, 'a'), std::string("a b"),
                                  std::string("live\t"), std::string("канал")}) {
    EXPECT_FALSE(minisign::IsChannelName(name)) << name;
  }
}

// A launcher given no channel follows live, and a signature that names none is live's, as trees
// were signed before channels; every other pairing is another deployment.
TEST(Minisign, ASignatureIsForTheChannelItNamesAndLiveWhenItNamesNone) {
  struct Case {
    std::optional<std::string> written;  // nothing: the comment names no channel
    std::string ours;                    // empty: none given
    bool is_for;
  };
  // An empty name written in the comment is not the same as none: it fails even for a launcher
  // given no channel. Case counts as well, so Live is not live.
  const Case cases[] = {
      {std::nullopt, "", true},         {"live", "", true},
      {"staging", "", false},           {std::nullopt, "live", true},
      {"live", "live", true},           {"staging", "live", false},
      {std::nullopt, "staging", false}, {"live", "staging", false},
      {"staging", "staging", true},     {"", "", false},
      {"Live", "live", false},
  };
  for (const Case& c : cases) {
    minisign::TrustedComment comment;
    comment.channel = c.written;
    EXPECT_EQ(minisign::IsForChannel(comment, c.ours), c.is_for)
        << c.written.value_or("(none)") << " for " << c.ours;
  }
  // An empty setting becomes live here, the same rule the table above shows for IsForChannel.
  EXPECT_EQ(minisign::FollowedChannel(""), "live");
  EXPECT_EQ(minisign::FollowedChannel("staging"), "staging");
}

TEST(Minisign, PrintsKeyIdsAsMinisignDoes) {
  // The id is printed as one number whose lowest byte is stored first, so the last byte leads.
  EXPECT_EQ(minisign::KeyIdText({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}),
            "EFCDAB8967452301");
  // With 0x0E on top the leading zero is dropped and 15 digits remain; the inner 01 keeps its
  // zero. Padding the text to 16 would no longer match what minisign prints.
  EXPECT_EQ(minisign::KeyIdText({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0x0E}),
            "ECDAB8967452301");
}

}  // namespace
}  // namespace tolvane
