#include "delta_formats/frame_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bzip2/bzip2_bytes.h"

namespace tolvane::chunking {
namespace {

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Six frames of two chunks each, every frame its own bzip2 stream.
struct Framed {
  ChunkIndex index;
  std::vector<std::string> compressed;
  std::vector<std::string> chunks;
};

Framed SixFrames() {
  Framed framed;
  for (std::uint32_t frame = 0; frame < 6; ++frame) {
    std::string raw;
    for (int half = 0; half < 2; ++half) {
      const std::string chunk(5000 + 100 * frame + half, static_cast<char>('a' + 2 * frame + half));
      framed.index.chunks.push_back({HashChunk(Bytes(chunk), chunk.size()),
                                     static_cast<std::uint32_t>(chunk.size()), frame,
                                     static_cast<std::uint32_t>(raw.size())});
      framed.chunks.push_back(chunk);
      raw += chunk;
    }
    framed.compressed.push_back(CompressToBzip2(raw));
    framed.index.frames.push_back({0, 0,
                                   static_cast<std::uint32_t>(framed.compressed.back().size()),
                                   static_cast<std::uint32_t>(raw.size())});
    framed.index.file_size += raw.size();
  }
  return framed;
}

// The frames read, in order, as the reader asked for their compressed bytes.
TEST(FrameReader, KeepsTheLastFourFramesAndReadsAnyOtherAgain) {
  const Framed framed = SixFrames();
  std::vector<std::uint32_t> reads;
  FrameReader reader(framed.index, [&](std::uint32_t number) {
    reads.push_back(number);
    return framed.compressed[number];
  });
  const std::vector<std::uint32_t> asked = {0, 1, 2, 3, 0, 4, 0};
  for (const std::uint32_t frame : asked) {
    EXPECT_EQ(reader.Chunk(2 * frame + 1), framed.chunks[2 * frame + 1]) << frame;
  }
  // Frame 0 is still kept when it comes back after three others, and has fallen out once a fifth
  // frame came: the first frame read is the first to go.
  EXPECT_EQ(reads, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 0}));
}

struct Damage {
  const char* what;
  int frame;     // whose bytes are damaged
  bool in_hash;  // the index's hash of the frame's second chunk changed, rather than the stream
  EFrameUnusable::Fault fault;
  std::size_t chunk;
};

TEST(FrameReader, RefusesAFrameThatIsNotWhatItsIndexSays) {
  const std::vector<Damage> cases = {
      {"a stream cut short", 2, false, EFrameUnusable::Fault::kDoesNotDecode, 0},
      {"a chunk whose hash is another", 3, true, EFrameUnusable::Fault::kChunkMismatch, 7},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.what);
    Framed framed = SixFrames();
    if (damage.in_hash) {
      framed.index.chunks[2 * damage.frame + 1].hash[0] ^= 1;
    } else {
      framed.compressed[damage.frame].pop_back();
    }
    FrameReader reader(framed.index,
                       [&](std::uint32_t number) { return framed.compressed[number]; });
    EXPECT_EQ(reader.Chunk(0), framed.chunks[0]);
    std::optional<EFrameUnusable> refused;
    try {
      reader.Frame(static_cast<std::uint32_t>(damage.frame));
    } catch (const EFrameUnusable& error) {
      refused = error;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->fault(), damage.fault);
    EXPECT_EQ(refused->frame(), static_cast<std::uint32_t>(damage.frame));
    if (damage.fault == EFrameUnusable::Fault::kChunkMismatch) {
      EXPECT_EQ(refused->chunk(), damage.chunk);
    }
    // The decoder on its own, as the publisher's check uses it from its threads, says the same.
    const FrameDecoder decoder(framed.index);
    EXPECT_THROW(
        decoder.Decode(static_cast<std::uint32_t>(damage.frame), framed.compressed[damage.frame]),
        EFrameUnusable);
  }
}

}  // namespace
}  // namespace tolvane::chunking
