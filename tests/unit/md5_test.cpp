/*
 * Checks MD5 taken over memory in pieces and over files against known digests. A context goes
 * through MD5Init, any number of MD5Update calls and one MD5Final, which gives the digest and
 * clears the context; FileMD5 does the whole for a path. The memory digest also serves as the
 * reference for file contents that have no published value.
 */
#include "digest/md5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/sandbox.h"

namespace tolvane {
namespace {

// The digest of no bytes. FileMD5 gives it for a path it cannot read as well, so this value alone
// does not tell a missing file from an empty one.
constexpr const char* kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

std::string DigestOf(const std::string& data) { return testing::Md5Of(data); }

class FileDigest : public testing::Sandbox {};

// RFC 1321's test suite, plus the padding and block boundaries (references from md5sum).
TEST_F(FileDigest, MatchesTheReferenceDigestsStoredAsFiles) {
  struct Case {
    std::string content;
    std::string digest;
  };
  // The runs of 'a' sit around the 64-byte block. MD5 adds one marker byte and an 8-byte length:
  // 55 bytes fill one block exactly (55 + 1 + 8 = 64), while 56 push the length into a second.
  const Case cases[] = {
      {"", kEmptyDigest},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    WriteFile("message", c.content);
    EXPECT_EQ(DigestToHex(FileMD5(Path("message").string())), c.digest) << c.content.size();
    EXPECT_EQ(DigestOf(c.content), c.digest) << c.content.size();
  }
}

TEST_F(FileDigest, FilesThatCannotBeReadGiveTheDigestOfEmptyInput) {
  WriteFile("empty", "");
  std::filesystem::create_directory(Path("folder"));
  for (const char* name : {"missing", "empty", "folder"}) {
    EXPECT_EQ(DigestToHex(FileMD5(Path(name).string())), kEmptyDigest) << name;
  }
}

TEST_F(FileDigest, AFileLargerThanOneReadIsDigestedWhole) {
  // The odd 17 bytes leave a short last read for any buffer whose size is a larger power of two.
  const std::string content = testing::MixedBytes(3 * 1024 * 1024 + 17);
  WriteFile("large", content);
  EXPECT_EQ(DigestToHex(FileMD5(Path("large").string())), DigestOf(content));
}

TEST(MD5, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  const std::string message = testing::MixedBytes(300);
  const std::string whole = DigestOf(message);
  for (std::size_t first = 0; first <= message.size(); ++first) {
    // One byte at a time, one short of a block, a block, and two blocks and a byte. After a first
    // piece of 10, a 64-byte piece fills the block with 54 bytes and leaves 10 waiting.
    for (const std::size_t second :
         {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{129}}) {
      MD5Context context;
      MD5Init(context);
      std::size_t at = 0;
      // The first round passes a length of 0, which must leave the digest unchanged.
      MD5Update(context, message.data(), static_cast<std::uint32_t>(first));
      at = first;
      while (at < message.size()) {
        // Cuts the last piece to what is left: after a first piece of 45, pieces of 129 come as
        // 129 and 126.
        const std::size_t piece = std::min(second, message.size() - at);
        MD5Update(context, message.data() + at, static_cast<std::uint32_t>(piece));
        at += piece;
      }
      MD5Digest digest;
      MD5Final(digest, context);
      ASSERT_EQ(DigestToHex(digest), whole) << first << " then " << second;
    }
  }
}

// Past 512 MiB the bit count no longer fits its low word; the carry must reach the high word.
TEST(MD5, CountsBitsPastTheLowWord) {
  const std::vector<char> zeros(1 << 20, '\0');
  MD5Context context;
  MD5Init(context);
  for (int mebibyte = 0; mebibyte < 512; ++mebibyte) {
    MD5Update(context, zeros.data(), static_cast<std::uint32_t>(zeros.size()));
  }
  // The total is 2^32 + 800 bits: the low word wraps round to 800 and the high word becomes 1.
  // With the carry lost, the length would be that of 100 bytes.
  MD5Update(context, zeros.data(), 100);
  MD5Digest digest;
  MD5Final(digest, context);
  EXPECT_EQ(DigestToHex(digest), "2fd298086ae19f076b408e275af7598c");  // md5sum of 2^29+100 zeros
}

TEST(MD5, FinalWipesTheContext) {
  MD5Context context;
  MD5Init(context);
  MD5Update(context, "secret", 6);
  MD5Digest digest;
  MD5Final(digest, context);
  // A value-initialised context is the measure, compared field by field, so a field added to the
  // context needs its own line here.
  const MD5Context wiped{};
  EXPECT_EQ(context.state, wiped.state);
  EXPECT_EQ(context.count, wiped.count);
  EXPECT_EQ(context.buffer, wiped.buffer);
}

TEST(DigestToHex, WritesTwoLowercaseDigitsPerByte) {
  MD5Digest digest{};
  // 0x0f must keep its leading zero, and index 15 must land in the last two digits.
  digest[0] = 0x0f;
  digest[1] = 0xab;
  digest[15] = 0x01;
  EXPECT_EQ(DigestToHex(digest), "0fab0000000000000000000000000001");
}

}  // namespace
}  // namespace tolvane
