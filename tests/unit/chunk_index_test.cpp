/*
 * Checks the chunk index from its bytes to its use: writing and reading it back, refusing damaged
 * ones with a stated reason, its bzip2-packed file form, decoding a single frame, and planning
 * which pack ranges to fetch. An index lists packs, frames that are byte ranges of packs, and
 * chunks that are ranges of decoded frames; records refer to each other by position in these
 * lists. SmallIndex is the valid index that the damage cases alter, and PlanIndex builds one for
 * each planning case. Fields turns records into tuples so that whole lists can be compared.
 */
#include "delta_formats/chunk_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "delta_formats/chunk_plan.h"
#include "support/bzip2_data.h"

namespace tolvane::chunking {
namespace {

// Every byte is the number, so hash[0] alone gives it back; the planning test relies on that to
// tell chunks apart.
ChunkHash HashNumbered(std::uint8_t number) {
  ChunkHash hash{};
  hash.fill(number);
  return hash;
}

// Two packs, three frames and four chunks; frame 0 holds two chunks.
ChunkIndex SmallIndex() {
  ChunkIndex index;
  index.file_size = 100000;
  index.md5 = {0x0c, 0xc1, 0x75, 0xb9, 0xc0, 0xf1, 0xb6, 0xa8,
               0x31, 0xc3, 0x99, 0xe2, 0x69, 0x77, 0x26, 0x61};
  // The sizes fit with nothing to spare: frames of 400 and 600 bytes fill the pack of 1000, chunks
  // of 20000 and 30000 fill the first frame's 50000 decoded bytes, and the four chunks add up to
  // file_size. An edit that moves one value by a single byte therefore breaks a rule.
  index.packs = {{HashNumbered(0xa1), 1000}, {HashNumbered(0xa2), 500}};
  index.frames = {{0, 0, 400, 50000}, {0, 400, 600, 30000}, {1, 0, 500, 20000}};
  index.chunks = {{HashNumbered(1), 20000, 0, 0},
                  {HashNumbered(2), 30000, 0, 20000},
                  {HashNumbered(3), 30000, 1, 0},
                  {HashNumbered(4), 20000, 2, 0}};
  return index;
}

auto Fields(const PackName& pack) { return std::make_tuple(pack.hash, pack.size); }
auto Fields(const Frame& frame) {
  return std::make_tuple(frame.pack, frame.offset, frame.length, frame.raw_length);
}
auto Fields(const ChunkPlace& chunk) {
  return std::make_tuple(chunk.hash, chunk.length, chunk.frame, chunk.offset_in_frame);
}
auto Fields(const PackRange& range) {
  return std::make_tuple(range.pack, range.offset, range.length, range.frames);
}
// Overloads for single records must be declared above this template: they sit in an unnamed
// namespace, where argument-dependent lookup does not find them at instantiation.
template <typename Record>
auto Fields(const std::vector<Record>& records) {
  // The call inside decltype is never evaluated, so front() does no harm when the list is empty.
  std::vector<decltype(Fields(records.front()))> fields;
  for (const Record& record : records) fields.push_back(Fields(record));
  return fields;
}

TEST(ChunkIndex, ReadsBackWhatWasWritten) {
  const ChunkIndex index = SmallIndex();
  const std::string bytes = WriteChunkIndex(index);
  std::string why;
  const std::optional<ChunkIndex> read = ReadChunkIndex(bytes, &why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->file_size, index.file_size);
  EXPECT_EQ(read->md5, index.md5);
  EXPECT_EQ(Fields(read->packs), Fields(index.packs));
  EXPECT_EQ(Fields(read->frames), Fields(index.frames));
  EXPECT_EQ(Fields(read->chunks), Fields(index.chunks));

  // A default index has no records and a file size of 0, so the sum of its chunks still matches.
  const std::optional<ChunkIndex> empty = ReadChunkIndex(WriteChunkIndex(ChunkIndex{}), &why);
  ASSERT_TRUE(empty) << why << ": an empty file has an index of no chunks";
  EXPECT_TRUE(empty->chunks.empty());
}

// Where the header's counts lie: after the magic line, the file's size and its MD5.
constexpr std::size_t kCountsAt = std::string_view("TolvaneChunkIndex1\n").size() + 8 + 16;

// Overwrites four bytes in place, lowest byte first: 5 becomes 05 00 00 00. The string keeps its
// length, so a changed count disagrees with the records that follow it.
void PutWord(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

TEST(ChunkIndex, ADamagedIndexIsRefusedWithItsReason) {
  const std::string valid = WriteChunkIndex(SmallIndex());
  // For rules between records: the writer has to put down an inconsistent index as it stands, so
  // that the reader is what refuses it.
  const auto edited = [](const std::function<void(ChunkIndex&)>& edit) {
    ChunkIndex index = SmallIndex();
    edit(index);
    return WriteChunkIndex(index);
  };
  // For damage no edit of the fields can produce, such as a bad magic or a false count. It works
  // on a copy, so valid stays whole for the other cases.
  const auto bytes_edited = [&valid](const std::function<void(std::string&)>& edit) {
    std::string bytes = valid;
    edit(bytes);
    return bytes;
  };
  // Each case is meant to break one rule, so that the reason is not in doubt. Moving the second
  // frame to 401 makes it end at 1001 in a pack of 1000, and moving the second chunk to 20001
  // makes it end at 50001 in a frame of 50000. The chunk at offset 0xffffffff would end at 19999
  // in 32-bit arithmetic, which looks to be inside its frame of 20000, so a wrapped sum must not
  // be what is checked.
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"bad magic", bytes_edited([](std::string& b) { b[0] = 't'; }),
       "not a chunk index of this format"},
      {"nothing", "", "not a chunk index of this format"},
      {"cut short in the header", valid.substr(0, kCountsAt + 5), "cut short in its header"},
      {"cut short in the records", valid.substr(0, valid.size() - 1),
       "its counts do not match its length"},
      {"a byte past the records", valid + '\0', "its counts do not match its length"},
      {"one chunk more counted", bytes_edited([](std::string& b) { PutWord(b, kCountsAt + 8, 5); }),
       "its counts do not match its length"},
      {"a count no input can hold",
       bytes_edited([](std::string& b) { PutWord(b, kCountsAt + 8, 0xffffffff); }),
       "its counts do not match its length"},
      {"too long", std::string(kMaxIndexBytes + 1, 'x'), "longer than an index can be"},
      {"frame past its pack's end", edited([](ChunkIndex& i) { i.frames[1].offset = 401; }),
       "a frame lies outside its pack"},
      {"frame starting past its pack", edited([](ChunkIndex& i) { i.frames[2].offset = 501; }),
       "a frame lies outside its pack"},
      {"frame whose end wraps around", edited([](ChunkIndex& i) {
         // With the largest 64-bit size, offset plus length wraps around to 99, which is less than
         // the pack's size. A check that simply adds the two would accept this frame.
         i.packs[1].size = std::numeric_limits<std::uint64_t>::max();
         i.frames[2].offset = i.packs[1].size - 100;
         i.frames[2].length = 200;
       }),
       "a frame lies outside its pack"},
      {"frame of no bytes", edited([](ChunkIndex& i) { i.frames[2].length = 0; }),
       "a frame lies outside its pack"},
      {"frame decoding to nothing", edited([](ChunkIndex& i) { i.frames[2].raw_length = 0; }),
       "a frame is empty or longer than a frame can be"},
      {"frame decoding past a frame's bytes",
       edited([](ChunkIndex& i) { i.frames[2].raw_length = kMaxFrameBytes + 1; }),
       "a frame is empty or longer than a frame can be"},
      {"frame naming an unknown pack", edited([](ChunkIndex& i) { i.frames[2].pack = 2; }),
       "a frame names a pack the index does not list"},
      {"chunk past its frame's end",
       edited([](ChunkIndex& i) { i.chunks[1].offset_in_frame = 20001; }),
       "a chunk lies outside its frame"},
      {"chunk starting past its frame",
       edited([](ChunkIndex& i) { i.chunks[3].offset_in_frame = 0xffffffff; }),
       "a chunk lies outside its frame"},
      {"chunk naming an unknown frame", edited([](ChunkIndex& i) { i.chunks[3].frame = 3; }),
       "a chunk names a frame the index does not list"},
      {"chunks short of the file", edited([](ChunkIndex& i) { ++i.file_size; }),
       "the chunks do not add up to the file's size"},
      {"chunks past the file", edited([](ChunkIndex& i) { --i.file_size; }),
       "the chunks do not add up to the file's size"},
      {"chunk longer than the chunker cuts", edited([](ChunkIndex& i) {
         // The frame is widened to its limit and the file's size grows by as much as the chunk
         // does, so that the chunk's own length is the only rule left to break.
         i.frames[0].raw_length = kMaxFrameBytes;
         i.chunks[0].length = kMaxChunk + 1;
         i.file_size += kMaxChunk + 1 - 20000;
       }),
       "a chunk is empty or longer than a chunk can be"},
      {"chunk of no bytes",
       edited([](ChunkIndex& i) { i.chunks[0].length = 0, i.file_size -= 20000; }),
       "a chunk is empty or longer than a chunk can be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so a reason left by the case before cannot satisfy the comparison.
    std::string why;
    EXPECT_FALSE(ReadChunkIndex(c.bytes, &why));
    EXPECT_EQ(why, c.why);
  }
}

// The published file is the index in one bzip2 stream: it reads back, and what is not such a
// stream, or decodes past the largest index, is refused before it is parsed.
TEST(ChunkIndexFile, ReadsBackAndRefusesWhatIsNotOneBoundedStream) {
  const std::string file = IndexFileBytes(SmallIndex());
  std::string why;
  const std::optional<ChunkIndex> read = ReadIndexFile(file, &why);
  ASSERT_TRUE(read) << why;
  // Comparing both indexes in written form covers every field that the format holds.
  EXPECT_EQ(WriteChunkIndex(*read), WriteChunkIndex(SmallIndex()));

  // The cases stop at different stages: the first three are not one whole stream, the bomb is a
  // valid stream whose output is one byte over the limit, and the last unpacks well and is refused
  // only by the index parser.
  const struct {
    const char* name;
    std::string file;
    const char* why;
  } refused[] = {
      {"the bytes unpacked", WriteChunkIndex(SmallIndex()),
       "not one whole bzip2 stream of an index"},
      {"cut short", file.substr(0, file.size() - 4), "not one whole bzip2 stream of an index"},
      {"bytes after the stream", file + "x", "not one whole bzip2 stream of an index"},
      {"a bomb", testing::Bzip2Compress(std::string(kMaxIndexBytes + 1, 'x')),
       "decodes to more than an index can be"},
      {"a stream of no index", testing::Bzip2Compress("<html>404</html>"),
       "not a chunk index of this format"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadIndexFile(c.file, &why));
    EXPECT_EQ(why, c.why);
  }
}

// The expected length is a condition, not a hint: being off by one in either direction gives no
// result. A second stream after the frame is refused too, although each of the two is valid bzip2
// by itself.
TEST(ChunkFrame, DecodesToExactlyItsLengthOrNothing) {
  const std::string raw = testing::MixedBytes(70000);
  const std::string frame = testing::Bzip2Compress(raw);
  const auto length = static_cast<std::uint32_t>(raw.size());
  EXPECT_EQ(DecodeFrame(frame, length), raw);

  const struct {
    const char* name;
    std::string compressed;
    std::uint32_t raw_length;
  } refused[] = {
      {"frame decodes to more", frame, length - 1},
      {"frame decodes to less", frame, length + 1},
      {"not bzip2", "<html>404 Not Found</html>", length},
      {"nothing", "", length},
      {"cut short", frame.substr(0, frame.size() - 10), length},
      {"damaged", frame.substr(0, 100) + char(frame[100] ^ 0x40) + frame.substr(101), length},
      {"bytes after its stream", frame + "x", length},
      {"a second stream after it", frame + testing::Bzip2Compress("more"), length},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeFrame(c.compressed, c.raw_length));
  }
}

// A pack of frames laid out for a plan: frame i of `frames`, chunk i of 1000 + i bytes in frame
// `chunk_frames[i]`.
ChunkIndex PlanIndex(const std::vector<Frame>& frames,
                     const std::vector<std::uint32_t>& chunk_frames) {
  ChunkIndex index;
  index.packs = {{HashNumbered(0xa1), 1 << 20}, {HashNumbered(0xa2), 1 << 20}};
  index.frames = frames;
  // Bytes already placed in each frame, which is where its next chunk starts. For chunk_frames {1,
  // 1, 0} the lengths are 1000, 1001 and 1002; the second chunk lies at offset 1000 of frame 1 and
  // the third at 0 of frame 0.
  std::vector<std::uint32_t> used(frames.size(), 0);
  for (std::uint32_t i = 0; i < chunk_frames.size(); ++i) {
    const std::uint32_t length = 1000 + i;
    // Numbers start at 1 and must fit in one byte, so hashes stay distinct for up to 255 chunks.
    // The test's callback subtracts the 1 again.
    index.chunks.push_back({HashNumbered(static_cast<std::uint8_t>(i + 1)), length, chunk_frames[i],
                            used[chunk_frames[i]]});
    // Must follow the push above, which reads the old value as this chunk's offset.
    used[chunk_frames[i]] += length;
    index.file_size += length;
  }
  return index;
}

// A plan sorts the needed frames by pack and offset, then joins neighbours in the same pack when
// the gap between them is at most kMergeGap. Its bytes count the gaps that are fetched along, and
// its kept_bytes add up the chunks that are not missing, even those whose frame is fetched for
// another chunk.
TEST(ChunkPlan, FetchesTheFramesOfMissingChunksInMergedRanges) {
  constexpr std::uint64_t kGap = kMergeGap;
  // A frame at 1000 of 100 bytes ends at 1100. The next one at 1100 + kGap still joins it, giving
  // a range of 300 + kGap bytes, while at 1101 + kGap it starts a range of its own. In the last
  // case the second frame ends at 300 within a range that reaches 1000, so the range's end must
  // not move back.
  const struct {
    const char* name;
    std::vector<Frame> frames;
    std::vector<std::uint32_t> chunk_frames;
    std::set<std::uint32_t> missing;
    std::vector<PackRange> ranges;
    std::uint64_t bytes;
    std::uint64_t kept_bytes;
  } cases[] = {
      {"nothing missing", {{0, 0, 100, 5000}, {0, 100, 200, 5000}}, {0, 1}, {}, {}, 0, 2001},
      {"a missing chunk fetches its frame",
       {{0, 0, 100, 5000}, {0, 5000 + kGap, 200, 5000}},
       {0, 1},
       {1},
       {{0, 5000 + kGap, 200, {1}}},
       200,
       1000},
      {"two missing chunks of one frame fetch it once",
       {{0, 0, 100, 5000}, {0, 100, 300, 5000}},
       {1, 1, 0},
       {0, 1},
       {{0, 100, 300, {1}}},
       300,
       1002},
      {"frames a gap apart are one range with the gap",
       {{0, 1000, 100, 5000}, {0, 1100 + kGap, 200, 5000}},
       {0, 1, 0},
       {0, 1},
       {{0, 1000, 300 + kGap, {0, 1}}},
       300 + kGap,
       1002},
      {"frames further apart are two ranges",
       {{0, 1000, 100, 5000}, {0, 1101 + kGap, 200, 5000}},
       {0, 1},
       {0, 1},
       {{0, 1000, 100, {0}}, {0, 1101 + kGap, 200, {1}}},
       300,
       0},
      {"adjacent frames of two packs are two ranges",
       {{1, 0, 100, 5000}, {0, 100, 200, 5000}},
       {0, 1},
       {0, 1},
       {{0, 100, 200, {1}}, {1, 0, 100, {0}}},
       300,
       0},
      {"ranges follow the pack's order, not the index's",
       {{0, 900, 100, 5000}, {0, 0, 100, 5000}, {0, 300, 100, 5000}, {0, 100000, 50, 5000}},
       {3, 0, 2, 1, 3},
       {0, 1, 2, 3},
       {{0, 0, 1000, {1, 2, 0}}, {0, 100000, 50, {3}}},
       1050,
       1004},
      {"a frame inside a range merged already widens nothing",
       {{0, 0, 1000, 5000}, {0, 200, 100, 5000}},
       {0, 1},
       {0, 1},
       {{0, 0, 1000, {0, 1}}},
       1000,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChunkIndex index = PlanIndex(c.frames, c.chunk_frames);
    // The callback answers whether a chunk is already at hand, so it is true for those not listed
    // as missing.
    const FetchPlan plan = PlanFetch(index, [&](const ChunkHash& hash) {
      return !c.missing.contains(static_cast<std::uint32_t>(hash[0] - 1));
    });
    // The order counts here, both of the ranges and of the frame numbers within each, which follow
    // pack offsets: frames at 900, 0 and 300 are listed as 1, 2, 0.
    EXPECT_EQ(Fields(plan.ranges), Fields(c.ranges));
    EXPECT_EQ(plan.bytes, c.bytes);
    EXPECT_EQ(plan.kept_bytes, c.kept_bytes);
  }
}

}  // namespace
}  // namespace tolvane::chunking
