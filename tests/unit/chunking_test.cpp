#include "delta_formats/chunking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "delta/local_chunks.h"
#include "support/bzip2_data.h"
#include "support/sandbox.h"

namespace tolvane::chunking {
namespace {

// A chunk as offset, length and hash, which GoogleTest compares and prints.
using Cut = std::tuple<std::uint64_t, std::uint32_t, ChunkHash>;

Cut CutOf(const ChunkSpan& chunk) { return {chunk.offset, chunk.length, chunk.hash}; }

const std::uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// What the chunker cuts of `bytes` fed `piece` bytes at a time.
std::vector<Cut> ChunksFedInPieces(std::string_view bytes, std::size_t piece) {
  std::vector<Cut> chunks;
  Chunker chunker([&chunks](std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    chunks.emplace_back(offset, static_cast<std::uint32_t>(size), HashChunk(data, size));
  });
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    chunker.Feed(Bytes(bytes) + at, std::min(piece, bytes.size() - at));
  }
  chunker.Finish();
  return chunks;
}

// The cuts CutPoint gives for the whole input at once, hashed from the input itself, so that the
// chunker is held to both the places and the bytes it hands out.
std::vector<Cut> ChunksOfWhole(std::string_view bytes) {
  std::vector<Cut> chunks;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = CutPoint(Bytes(bytes) + at, bytes.size() - at);
    chunks.emplace_back(at, static_cast<std::uint32_t>(length),
                        HashChunk(Bytes(bytes) + at, length));
    at += length;
  }
  return chunks;
}

std::vector<Cut> ChunksOf(std::string_view bytes) {
  return ChunksFedInPieces(bytes, bytes.size() + 1);
}

// Incompressible bytes with a long run of zeros in the middle: the run has no content cut, so the
// chunks there are cut at the longest length, and the tail is no whole chunk.
const std::string& Content() {
  static const std::string content = testing::RandomBytes(2 << 20, 11) +
                                     std::string(1 << 20, '\0') +
                                     testing::RandomBytes((1 << 20) + 12345, 12);
  return content;
}

TEST(Chunker, CutsTheSameChunksWhateverThePiecesFed) {
  const std::vector<Cut> whole = ChunksOfWhole(Content());
  ASSERT_GT(whole.size(), 50u);
  const std::size_t pieces[] = {
      1, 7, 4096, kMaxChunk - 1, kMaxChunk, kMaxChunk + 1, Content().size()};
  for (const std::size_t piece : pieces) {
    SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
    EXPECT_EQ(ChunksFedInPieces(Content(), piece), whole);
  }
}

TEST(Chunker, ChunksStayWithinTheBoundsAndGatherNearTheAverage) {
  const std::vector<Cut> chunks = ChunksOf(Content());
  ASSERT_FALSE(chunks.empty());
  std::uint64_t next = 0;
  std::size_t longest_seen = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    const auto [offset, length, hash] = chunks[i];
    EXPECT_EQ(offset, next);
    next += length;
    EXPECT_LE(length, kMaxChunk);
    if (i + 1 < chunks.size()) {
      EXPECT_GE(length, kMinChunk);
    }
    if (length == kMaxChunk) ++longest_seen;
  }
  EXPECT_EQ(next, Content().size());
  EXPECT_GE(longest_seen, 3u) << "the run of zeros is cut at the longest length";
  // Over the random parts alone the lengths average near the target: masks that cut too eagerly
  // or too rarely still keep within the bounds.
  const std::vector<Cut> random = ChunksOf(std::string_view(Content()).substr(0, 2 << 20));
  const std::size_t average = (2 << 20) / random.size();
  EXPECT_GE(average, kAverageChunk / 2);
  EXPECT_LE(average, kAverageChunk * 2);
}

TEST(Chunker, ShortInputsAreOneChunkOrNone) {
  const struct {
    std::size_t size;
    std::size_t chunks;
  } cases[] = {{0, 0}, {1, 1}, {kMinChunk - 1, 1}, {kMinChunk, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    const std::string bytes = testing::RandomBytes(c.size, 3);
    const std::vector<Cut> chunks = ChunksOf(bytes);
    ASSERT_EQ(chunks.size(), c.chunks);
    if (c.chunks == 1) {
      EXPECT_EQ(std::get<1>(chunks[0]), c.size);
    }
  }
}

// How many chunks of `after` are not among those of `before`, and the other way round.
std::pair<std::size_t, std::size_t> ChunksChanged(std::string_view before, std::string_view after) {
  std::map<ChunkHash, int> count;
  for (const Cut& chunk : ChunksOf(before)) ++count[std::get<2>(chunk)];
  std::size_t added = 0;
  for (const Cut& chunk : ChunksOf(after)) {
    if (count[std::get<2>(chunk)] > 0) {
      --count[std::get<2>(chunk)];
    } else {
      ++added;
    }
  }
  std::size_t removed = 0;
  for (const auto& [hash, left] : count) removed += static_cast<std::size_t>(left);
  return {added, removed};
}

TEST(Chunker, AnEditChangesOnlyTheChunksAroundIt) {
  const std::string before = testing::RandomBytes(4 << 20, 5);
  const std::size_t middle = before.size() / 2 + 777;
  const std::string patch = testing::RandomBytes(300, 6);
  const struct {
    const char* name;
    std::string after;
  } cases[] = {
      {"insertion", before.substr(0, middle) + patch + before.substr(middle)},
      {"deletion", before.substr(0, middle) + before.substr(middle + 300)},
      {"overwrite", before.substr(0, middle) + patch + before.substr(middle + patch.size())},
      {"one byte inserted at the start", "x" + before},
      {"one byte removed at the end", before.substr(0, before.size() - 1)},
  };
  const std::size_t total = ChunksOf(before).size();
  ASSERT_GT(total, 60u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [added, removed] = ChunksChanged(before, c.after);
    EXPECT_GE(added, 1u);
    EXPECT_LE(added, 3u);
    EXPECT_GE(removed, 1u);
    EXPECT_LE(removed, 3u);
  }
}

class FileChunks : public testing::Sandbox {};

TEST_F(FileChunks, AreTheChunkersOfItsBytesAndAMissingFileFails) {
  WriteFile("large.dat", Content());
  std::vector<Cut> chunks;
  ASSERT_TRUE(ChunkFile(Path("large.dat").string(),
                        [&](const ChunkSpan& c) { chunks.push_back(CutOf(c)); }));
  EXPECT_EQ(chunks, ChunksOfWhole(Content()));

  WriteFile("empty.dat", "");
  chunks.clear();
  EXPECT_TRUE(ChunkFile(Path("empty.dat").string(),
                        [&](const ChunkSpan& c) { chunks.push_back(CutOf(c)); }));
  EXPECT_TRUE(chunks.empty());

  EXPECT_FALSE(ChunkFile(Path("missing.dat").string(), [](const ChunkSpan&) {}));
}

// A copy cut in parts at once finds every chunk of one cut from its start (a chunk it missed
// would cost a whole frame to fetch), and each chunk it finds is the bytes it names.
TEST_F(FileChunks, ACopyCutInPartsFindsTheChunksOfTheWholeCut) {
  const std::string bytes = testing::MixedBytes(24 << 20, 5);
  WriteFile("copy.dat", bytes);
  const std::string path = Path("copy.dat").string();
  std::vector<ChunkSpan> whole;
  ASSERT_TRUE(ChunkFile(path, [&](const ChunkSpan& c) { whole.push_back(c); }));
  const std::optional<delta::LocalChunks> parts = delta::LocalChunks::Of(path, 4);
  ASSERT_TRUE(parts);
  std::size_t missed = 0;
  for (const ChunkSpan& chunk : whole) {
    const ChunkSpan* found = parts->Find(chunk.hash);
    if (found == nullptr) {
      ++missed;
      continue;
    }
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data()) + found->offset;
    EXPECT_EQ(HashChunk(at, found->length), chunk.hash);
  }
  EXPECT_EQ(missed, 0u) << "of " << whole.size();
  EXPECT_FALSE(delta::LocalChunks::Of(Path("missing.dat").string(), 4));
}

}  // namespace
}  // namespace tolvane::chunking
