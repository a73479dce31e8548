// Streams no encoder writes, crafted field by field: our decoder gives exactly libbz2's bytes for
// them, or refuses them so that libbz2 gives its bytes or its error.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bzip2/bzip2_block_decoder.h"
#include "bzip2/bzip2_decoder.h"
#include "bzip2/bzip2_stream.h"
#include "support/bzip2_data.h"
#include "support/bzip2_writer.h"
#include "support/memory_stream.h"

namespace tolvane {
namespace {

using testing::BlockOf;
using testing::CraftedBlock;
using testing::CraftedStream;

// What a decoder made of a stream: its bytes and its error ("" for none).
struct Outcome {
  std::string bytes;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.bytes.size() << " bytes, error \"" << o.error << "\"";
}

Outcome ReadAll(TStream& decoder) {
  Outcome outcome;
  std::vector<char> buffer(4096);
  try {
    for (std::int32_t n; (n = decoder.Read(buffer.data(), 4096)) > 0;)
      outcome.bytes.append(buffer.data(), n);
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  return outcome;
}

Outcome Libbz2(const std::string& compressed) {
  testing::MemoryStream source(compressed);
  TBZDecompressionStream stream(source);
  return ReadAll(stream);
}

// Block by block on two threads, or whole on the reading thread.
Outcome Ours(const std::string& compressed, bool in_memory) {
  testing::MemoryStream source(compressed);
  Bzip2Decoder decoder(source, {.jobs = 2, .min_parallel_size = in_memory ? INT64_MAX : 0});
  return ReadAll(decoder);
}

// What the block decoder alone makes of a stream's first block: nothing when it refuses.
struct BlockOutcome {
  bool decoded = false;  // the transform was taken
  std::optional<std::string> bytes;
};
BlockOutcome DecodeFirstBlock(const std::string& stream) {
  static bzip2::BlockDecoder blocks;
  bzip2::BitReader bits(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  bits.Get(32);
  bits.Get(24);
  bits.Get(24);
  BlockOutcome outcome;
  outcome.decoded = blocks.Decode(bits, stream[3]);
  if (!outcome.decoded || !blocks.Verify()) return outcome;
  std::string bytes(1 << 16, '\0');
  bytes.resize(blocks.Read(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  outcome.bytes = bytes;
  return outcome;
}

// The text a walk from both ends of the origin reads from a column: forward from the origin for
// the first half, backward from it for the second. On a column whose rows make one cycle it is
// libbz2's text; on a damaged one it is other bytes, and a block carrying their CRC is one that
// libbz2 refuses.
std::string BothEndsWalk(const std::string& column, std::uint32_t origin) {
  const std::size_t n = column.size();
  std::vector<std::uint32_t> next(n);
  std::vector<std::uint32_t> before(n);
  std::size_t start[257] = {};
  for (const char c : column) ++start[static_cast<unsigned char>(c) + 1];
  for (int c = 1; c < 257; ++c) start[c] += start[c - 1];
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = start[static_cast<unsigned char>(column[i])]++;
    next[row] = static_cast<std::uint32_t>(i);
    before[i] = static_cast<std::uint32_t>(row);
  }
  std::string text(n, '\0');
  std::uint32_t up = next[origin];
  std::uint32_t down = origin;
  for (std::size_t k = 0; k < n / 2; ++k) {
    text[k] = column[up];
    text[n - 1 - k] = column[down];
    up = next[up];
    down = before[down];
  }
  if (n % 2 != 0) text[n / 2] = column[up];
  return text;
}

// The block of a text with two of its column's bytes exchanged, chosen so that its rows make
// several cycles and the two walks read other bytes.
CraftedBlock TwoCycles(const std::string& text) {
  CraftedBlock block = BlockOf(text);
  for (std::size_t i = 0; i < block.column.size(); ++i) {
    for (std::size_t j = i + 1; j < block.column.size(); ++j) {
      CraftedBlock swapped = block;
      std::swap(swapped.column[i], swapped.column[j]);
      if (swapped.column == block.column) continue;
      if (BothEndsWalk(swapped.column, swapped.origin) !=
          testing::ForwardWalk(swapped.column, swapped.origin)) {
        return swapped;
      }
    }
  }
  throw std::logic_error("no exchange of two bytes splits the column's cycle");
}

CraftedStream OneBlock(CraftedBlock block, char level = '9') {
  return {.level = level, .blocks = {std::move(block)}};
}

TEST(Bzip2Crafted, TheWriterWritesWhatLibbz2Reads) {
  const std::string data = "Tolvane: " + std::string(300, 'z') + testing::MixedBytes(3000);
  const std::string stream =
      testing::WriteStream(OneBlock(BlockOf(testing::FirstRunLengthStage(data))));
  EXPECT_EQ(Libbz2(stream), (Outcome{data, ""}));
  EXPECT_EQ(Ours(stream, true), (Outcome{data, ""}));
}

// Each crafted stream is read by both of our decoders as by libbz2, and libbz2 takes it or not as
// the case says (which checks that the case crafts what its name says).
TEST(Bzip2Crafted, EveryCraftedStreamDecodesAsLibbz2DecodesIt) {
  const std::string text = testing::FirstRunLengthStage("the quick brown fox jumps over dogs");
  CraftedBlock two_cycles_ours = TwoCycles(text);
  two_cycles_ours.crc = testing::Bzip2Crc(
      testing::ExpandAllRuns(BothEndsWalk(two_cycles_ours.column, two_cycles_ours.origin)).bytes);
  CraftedBlock out_of_range = BlockOf(text);
  out_of_range.origin = static_cast<std::uint32_t>(text.size());
  CraftedBlock last_row = BlockOf(std::string(40, 'a') + "b");
  CraftedBlock bad_crc = BlockOf(text);
  bad_crc.crc = testing::CrcOf(bad_crc) ^ 1;
  CraftedBlock randomised = BlockOf(text);
  randomised.randomised = true;
  // Twelve letters, RUNA, RUNB and the end: 14 symbols, coded 1 to 13 bits long, past the
  // decoder's table of short codes.
  CraftedBlock long_codes = BlockOf("abcdefghijkllkjihgfedcba");
  std::vector<int> lengths;
  for (int length = 1; length <= 13; ++length) lengths.push_back(length);
  lengths.push_back(13);
  long_codes.code_lengths = {lengths, std::vector<int>(14, 4)};
  CraftedBlock switching = BlockOf(testing::FirstRunLengthStage(testing::MixedBytes(400)));
  switching.code_lengths = {std::vector<int>(258, 9), std::vector<int>(258, 9),
                            std::vector<int>(258, 9)};
  const auto alphabet = [](const CraftedBlock& b) {
    return std::set<char>(b.column.begin(), b.column.end()).size() + 2;
  };
  for (auto& table : switching.code_lengths) table.resize(alphabet(switching), 9);
  switching.selectors = {0, 2, 1, 2, 0, 1, 1, 2, 0, 2, 1, 0, 2, 2, 1};
  CraftedBlock extra_selectors = BlockOf(text);
  extra_selectors.selectors = {1, 0, 1, 1, 0};
  const CraftedBlock too_long = BlockOf(testing::RandomBytes(100001));

  struct Case {
    std::string name;
    std::string stream;
    bool libbz2_takes;
  };
  const Case cases[] = {
      {"two cycles, the CRC of libbz2's walk", testing::WriteStream(OneBlock(TwoCycles(text))),
       true},
      {"two cycles, the CRC of the walk from both ends",
       testing::WriteStream(OneBlock(two_cycles_ours)), false},
      {"the text ends in four equal bytes without their count",
       testing::WriteStream(OneBlock(BlockOf("abcdxxxx"))), false},
      {"the text is four equal bytes", testing::WriteStream(OneBlock(BlockOf("xxxx"))), false},
      {"a count of zero ends the text",
       testing::WriteStream(OneBlock(BlockOf(std::string("abcxxxx") + '\0'))), true},
      {"a count ends the text", testing::WriteStream(OneBlock(BlockOf("abcxxxx\x07"))), true},
      {"the origin past the last row", testing::WriteStream(OneBlock(out_of_range)), false},
      {"the origin at the last row", testing::WriteStream(OneBlock(last_row)), true},
      {"a block CRC one bit off", testing::WriteStream(OneBlock(bad_crc)), false},
      {"a stream CRC one bit off",
       testing::WriteStream({.blocks = {BlockOf(text)}, .crc = testing::CrcOf(BlockOf(text)) ^ 2}),
       false},
      {"marked randomised", testing::WriteStream(OneBlock(randomised)), true},
      {"codes longer than the table of short codes", testing::WriteStream(OneBlock(long_codes)),
       true},
      {"three tables, switched from group to group", testing::WriteStream(OneBlock(switching)),
       true},
      {"more selectors than groups", testing::WriteStream(OneBlock(extra_selectors)), true},
      {"a block longer than level 1 allows", testing::WriteStream(OneBlock(too_long, '1')), false},
      {"the same block at level 2", testing::WriteStream(OneBlock(too_long, '2')), true},
      {"level 9, then a block too long for level 1 in a joined stream",
       testing::WriteStream(OneBlock(BlockOf(text))) +
           testing::WriteStream(OneBlock(too_long, '1')),
       false},
      {"two cycles in the second of two blocks",
       testing::WriteStream({.blocks = {BlockOf(text), two_cycles_ours}}), false},
  };
  for (const Case& c : cases) {
    const Outcome reference = Libbz2(c.stream);
    EXPECT_EQ(reference.error.empty(), c.libbz2_takes)
        << c.name << ": libbz2 says " << reference.error;
    EXPECT_EQ(Ours(c.stream, true), reference) << c.name << ", in memory";
    EXPECT_EQ(Ours(c.stream, false), reference) << c.name << ", block by block";
  }
}

// Damaged blocks that carry the CRC libbz2 computes for them, so that the damage reaches the
// transform and the expansion instead of stopping at the CRC: whatever our block decoder takes
// into its transform, it gives exactly libbz2's bytes, and it takes nothing libbz2 refuses.
TEST(Bzip2Crafted, MutatedBlocksWithTheirCrcsDecodeToLibbz2sBytesOrAreRefused) {
  const std::vector<std::string> texts = {
      testing::FirstRunLengthStage("the quick brown fox jumps over the lazy dog, again and again"),
      testing::FirstRunLengthStage(std::string(30, 'a') + "bbbbbbbb" + std::string(9, 'c') + "d"),
      testing::FirstRunLengthStage(testing::MixedBytes(700, 3)),
      testing::FirstRunLengthStage(testing::RandomBytes(300)),
  };
  std::mt19937 random(2027);
  int libbz2_took = 0;
  int differing = 0;
  constexpr int kMutations = 800;
  for (int i = 0; i < kMutations; ++i) {
    CraftedBlock block = BlockOf(texts[static_cast<std::size_t>(i) % texts.size()]);
    std::string& column = block.column;
    const auto at = [&] {
      return std::uniform_int_distribution<std::size_t>(0, column.size() - 1)(random);
    };
    for (int change = 0; change < 1 + i % 3; ++change) {
      switch (random() % 5) {
        case 0:
          column[at()] = static_cast<char>(random());
          break;
        case 1:
          std::swap(column[at()], column[at()]);
          break;
        case 2:
          column.insert(at(), 1, column[at()]);
          break;
        case 3:
          if (column.size() > 2) column.erase(at(), 1);
          break;
        default:
          block.origin = static_cast<std::uint32_t>(at());
          break;
      }
    }
    const std::string stream = testing::WriteStream(OneBlock(block));
    const std::optional<std::string> theirs = testing::Libbz2Output(block);
    const BlockOutcome ours = DecodeFirstBlock(stream);
    if (theirs) ++libbz2_took;
    if (ours.bytes) {
      EXPECT_EQ(ours.bytes, theirs) << "mutation " << i;
    } else if (ours.decoded && theirs) {
      ++differing;  // taken into the transform, and other bytes than libbz2's came out
    }
    EXPECT_EQ(Ours(stream, true), Libbz2(stream)) << "mutation " << i;
  }
  EXPECT_EQ(differing, 0) << "of " << libbz2_took << " mutations that libbz2 takes";
  // Most mutations must pass libbz2's checks, the CRC's among them, or the checks above prove
  // little.
  EXPECT_GT(libbz2_took, kMutations / 2);
}

// Joined streams, as pbzip2 writes a file (one stream per block) and `cat a.bz2 b.bz2` makes it,
// are read as `bzip2 -dc` reads them; what follows a stream and is not another is refused.
TEST(Bzip2Crafted, JoinedStreamsAreReadOneAfterAnother) {
  const std::string data = testing::MixedBytes(2500000);
  std::string pbzip2_like;
  for (std::size_t at = 0; at < data.size(); at += 900000) {
    pbzip2_like += testing::Bzip2Compress(data.substr(at, 900000), 9);
  }
  const std::string small = testing::Bzip2Compress("small", 1);
  const std::string empty = testing::Bzip2Compress("", 5);
  const std::string nine = testing::Bzip2Compress(data, 9);
  const std::string one = testing::Bzip2Compress(data.substr(0, 300000), 1);
  struct Case {
    std::string name;
    std::string stream;
    Outcome expected;
  };
  const Case cases[] = {
      {"one stream per block", pbzip2_like, {data, ""}},
      {"levels 9 and 1 joined", nine + one, {data + data.substr(0, 300000), ""}},
      {"levels 1 and 9 joined", one + nine, {data.substr(0, 300000) + data, ""}},
      {"an empty stream between two", small + empty + small, {"smallsmall", ""}},
      {"empty streams only", empty + empty, {"", ""}},
      {"garbage after two streams", small + small + "garbage", {"smallsmall", "error -1"}},
      {"a byte after the stream", nine + "x", {data, "error -1"}},
      {"a second stream cut short", nine + one.substr(0, one.size() / 2), {"", "error -7"}},
  };
  for (const Case& c : cases) {
    const Outcome reference = Libbz2(c.stream);
    // What came before an error is libbz2's to say: it is compared below, not here.
    EXPECT_EQ(reference.error, c.expected.error) << c.name;
    if (c.expected.error.empty()) {
      EXPECT_TRUE(reference.bytes == c.expected.bytes) << c.name;
    }
    EXPECT_EQ(Ours(c.stream, true), reference) << c.name << ", in memory";
    EXPECT_EQ(Ours(c.stream, false), reference) << c.name << ", block by block";
  }
}

}  // namespace
}  // namespace tolvane
