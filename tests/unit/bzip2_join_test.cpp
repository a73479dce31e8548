#include "bzip2/bzip2_join.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bzip2/bzip2_bytes.h"
#include "publish/tree/compress.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/sandbox.h"

namespace tolvane::bzip2 {
namespace {

constexpr std::size_t kPiece = kOneBlockPiece;

// What libbz2 decodes from the whole of `compressed`, or a note of why it does not.
std::string Libbz2Decoded(const std::string& compressed, std::size_t expected_size) {
  std::string out(expected_size + 1, '\0');
  auto length = static_cast<unsigned>(out.size());
  const int status =
      BZ2_bzBuffToBuffDecompress(out.data(), &length, const_cast<char*>(compressed.data()),
                                 static_cast<unsigned>(compressed.size()), 0, 0);
  if (status != BZ_OK) return "libbz2 refused it: " + std::to_string(status);
  out.resize(length);
  return out;
}

// Runs of exactly four equal bytes, each of which libbz2's first stage grows to five: the input
// that comes nearest to a second block in a piece.
std::string RunsOfFour(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i / 4) % 251);
  return bytes;
}

class BlockCompression : public testing::Sandbox {};

// Whatever the file, the .bz2 is one standard stream: bzip2 itself, libbz2 and our own decoder
// take all of it and give back the file, and the digest and sizes said are those of the file and
// of the .bz2 written. The bytes do not depend on the threads that made them.
TEST_F(BlockCompression, WritesOneStreamEveryDecoderTakesWhole) {
  struct Case {
    std::string name;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"one byte short of a piece", testing::MixedBytes(kPiece - 1)},
      {"a piece", testing::MixedBytes(kPiece)},
      {"a byte past a piece", testing::MixedBytes(kPiece + 1)},
      {"several pieces and a part", testing::MixedBytes(3 * kPiece + 12345, 5)},
      {"one byte value only", std::string(3 * kPiece + 7, 'q')},
      {"runs of four, the most the first stage grows", RunsOfFour(2 * kPiece + 3)},
      {"random", testing::RandomBytes(2 * kPiece + 999)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("original", c.data);
    const std::string source = Path("original").string();
    const std::string target = Path("original.bz2").string();
    const publish::Compressed result = publish::CompressFileInBlocks(source, target, 4);
    const std::string packed = ReadFile("original.bz2");
    EXPECT_EQ(result.digest, testing::Md5Of(c.data));
    EXPECT_EQ(result.original_size, c.data.size());
    EXPECT_EQ(result.compressed_size, packed.size());
    EXPECT_TRUE(Libbz2Decoded(packed, c.data.size()) == c.data);
    const std::optional<std::string> ours = DecodeBzip2(packed, c.data.size());
    EXPECT_TRUE(ours && *ours == c.data);
#ifndef _WIN32
    // bzip2's own program, where the tests have it: the Windows build runs them under wine.
    EXPECT_EQ(std::system(("bzip2 -tq '" + target + "'").c_str()), 0);
#endif
    if (c.data.empty()) {
      EXPECT_EQ(packed, testing::Bzip2Compress(""));
    }

    publish::CompressFileInBlocks(source, Path("alone.bz2").string(), 1);
    EXPECT_TRUE(ReadFile("alone.bz2") == packed);
  }
}

// A piece's stream that is not one block of level 9 is refused rather than joined into a stream
// that would decode wrongly.
TEST(StreamJoiner, RefusesWhatIsNotOneBlockOfLevelNine) {
  const std::string one_block = testing::Bzip2Compress(testing::MixedBytes(1000));
  struct Case {
    std::string name;
    std::string stream;
  };
  const std::vector<Case> cases = {
      {"two blocks", testing::Bzip2Compress(testing::RandomBytes(2 * kPiece))},
      {"level 8", testing::Bzip2Compress(testing::MixedBytes(1000), 8)},
      {"the empty stream", testing::Bzip2Compress("")},
      {"cut short", one_block.substr(0, one_block.size() - 1)},
      {"its stream CRC altered", one_block.substr(0, one_block.size() - 2) +
                                     static_cast<char>(one_block.end()[-2] ^ 1) + one_block.back()},
      {"not bzip2", std::string(100, 'B')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamJoiner joiner;
    EXPECT_THROW(joiner.Append(c.stream), std::runtime_error);
  }
}

}  // namespace
}  // namespace tolvane::bzip2
