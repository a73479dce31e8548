#pragma once
// Content-defined chunks of large files (FastCDC's gear hash with normalised chunking): the cut
// points follow the content, so an insertion or a deletion moves only the chunks around it and
// every other chunk keeps its bytes and its hash. The publisher and the launcher cut alike, which
// is all a delta update relies on: the sizes and the gear table are part of the published format
// and never change. Any thread; a Chunker is used by one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::chunking {

// Every edit costs at least the chunks around it, every chunk some 20 bytes of the index: around
// 16 KiB the two are smallest together (a 96 MiB pack with ten edits: 0.99 MB fetched at 32 KiB).
inline constexpr std::size_t kMinChunk = 4 << 10;
inline constexpr std::size_t kAverageChunk = 16 << 10;
inline constexpr std::size_t kMaxChunk = 128 << 10;

// BLAKE2b of a chunk, 128 bits.
using ChunkHash = std::array<std::uint8_t, 16>;
ChunkHash HashChunk(const std::uint8_t* data, std::size_t size);
std::string HashToHex(const ChunkHash& hash);
// The same hash of a whole file read from `path`; nothing when it cannot be read.
std::optional<ChunkHash> HashFile(const std::string& path);

// The length of the first chunk of `data`: at most kMaxChunk, and all of `size` when that is no
// more than kMinChunk or no cut is found before it. The cut is where it would be in any longer
// input that starts with the same kMaxChunk bytes.
std::size_t CutPoint(const std::uint8_t* data, std::size_t size);

// Cuts a stream fed in pieces of any size into the chunks CutPoint gives for the whole of it.
class Chunker {
 public:
  // Called for each chunk in order with its offset in the stream; the bytes hold only for the
  // call.
  using Chunk =
      std::function<void(std::uint64_t offset, const std::uint8_t* data, std::size_t size)>;
  explicit Chunker(Chunk chunk) : chunk_(std::move(chunk)) {}
  void Feed(const std::uint8_t* data, std::size_t size);
  // The stream ended: the last chunks go out.
  void Finish();

 private:
  void Emit(const std::uint8_t* data, std::size_t size);
  Chunk chunk_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t offset_ = 0;
};

// One chunk of a file as the launcher and the publisher see it.
struct ChunkSpan {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  ChunkHash hash{};
};

// Cuts the whole file at `path` and hashes each chunk; `chunk` is called in order. False when the
// file cannot be opened or read whole.
bool ChunkFile(const std::string& path, const std::function<void(const ChunkSpan&)>& chunk);

}  // namespace tolvane::chunking
