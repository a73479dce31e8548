#pragma once
// The frames of a chunk index decoded and checked: each frame's chunks that the index names are
// checked against their hashes as the frame is decoded, so that a chunk taken from a decoded
// frame is the one the index names. The launcher reads its fetched frames through it, the
// publisher the frames of its packs. A FrameDecoder is used by any number of threads at once; a
// FrameReader by one.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delta_formats/chunk_index.h"

namespace tolvane::chunking {

// A frame that is not what its index says; the callers name it in their own reasons.
class EFrameUnusable : public std::runtime_error {
 public:
  enum class Fault {
    kDoesNotDecode,  // not one bzip2 stream of its decoded length
    kChunkMismatch,  // a chunk's bytes in the decoded frame do not have its hash
  };
  EFrameUnusable(Fault fault, std::uint32_t frame, std::size_t chunk);
  Fault fault() const { return fault_; }
  std::uint32_t frame() const { return frame_; }
  // The chunk, in the index's order, whose bytes do not check (kChunkMismatch only).
  std::size_t chunk() const { return chunk_; }

 private:
  Fault fault_;
  std::uint32_t frame_;
  std::size_t chunk_;
};

class FrameDecoder {
 public:
  explicit FrameDecoder(const ChunkIndex& index);
  const ChunkIndex& Index() const { return index_; }
  // Frame `number` decoded from its `compressed` bytes, every chunk of the index in it checked.
  // Throws EFrameUnusable.
  std::string Decode(std::uint32_t number, std::string_view compressed) const;

 private:
  const ChunkIndex& index_;
  std::vector<std::vector<std::uint32_t>> in_frame_;  // the index's chunks in each frame
};

class FrameReader {
 public:
  // Gives the `length` compressed bytes of frame `number` from wherever the caller keeps them;
  // throws to stop.
  using ReadCompressed = std::function<std::string(std::uint32_t number)>;
  FrameReader(const ChunkIndex& index, ReadCompressed read);

  // The decoded frame, checked as FrameDecoder does; it holds until frames past the last
  // kFramesKept are read. Throws EFrameUnusable, and what `read` throws.
  const std::string& Frame(std::uint32_t number);
  // The bytes of the index's chunk `chunk`, taken from its checked frame; held as Frame's are.
  std::string_view Chunk(std::size_t chunk);

  // The chunks of a file mostly come frame after frame, and a moved region goes back only a
  // little: a few frames kept serve both.
  static constexpr std::size_t kFramesKept = 4;

 private:
  FrameDecoder decoder_;
  ReadCompressed read_;
  std::deque<std::pair<std::uint32_t, std::string>> frames_;
};

}  // namespace tolvane::chunking
