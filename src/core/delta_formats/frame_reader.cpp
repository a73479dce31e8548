/*
 * Decodes frames and checks their chunks, with a small cache in front. FrameDecoder sorts the
 * index's chunks by frame once, then Decode only reads that table. FrameReader fetches compressed
 * bytes through its callback, decodes them and keeps the last few results. Both work on the
 * caller's index by reference, so it must outlive them.
 */
#include "delta_formats/frame_reader.h"

#include <optional>

namespace tolvane::chunking {
namespace {

std::string FaultText(EFrameUnusable::Fault fault) {
  switch (fault) {
    case EFrameUnusable::Fault::kDoesNotDecode:
      return "a frame does not decode to its length";
    case EFrameUnusable::Fault::kChunkMismatch:
      return "a chunk's bytes do not have its hash";
  }
  return "a frame is not what its index says";
}

}  // namespace

EFrameUnusable::EFrameUnusable(Fault fault, std::uint32_t frame, std::size_t chunk)
    : std::runtime_error(FaultText(fault)), fault_(fault), frame_(frame), chunk_(chunk) {}

FrameDecoder::FrameDecoder(const ChunkIndex& index)
    : index_(index), in_frame_(index.frames.size()) {
  for (std::uint32_t i = 0; i < index.chunks.size(); ++i) {
    in_frame_[index.chunks[i].frame].push_back(i);
  }
}

std::string FrameDecoder::Decode(std::uint32_t number, std::string_view compressed) const {
  std::optional<std::string> raw = DecodeFrame(compressed, index_.frames[number].raw_length);
  // No chunk is to blame here, so the 0 is only a filler.
  if (!raw) throw EFrameUnusable(EFrameUnusable::Fault::kDoesNotDecode, number, 0);
  // The index was read sound, so every chunk it places in the frame lies within its bytes.
  for (const std::uint32_t i : in_frame_[number]) {
    const ChunkPlace& chunk = index_.chunks[i];
    const auto* data = reinterpret_cast<const std::uint8_t*>(raw->data()) + chunk.offset_in_frame;
    if (HashChunk(data, chunk.length) != chunk.hash) {
      throw EFrameUnusable(EFrameUnusable::Fault::kChunkMismatch, number, i);
    }
  }
  // `*raw` is not a plain local name, so without the move the whole frame would be copied.
  return std::move(*raw);
}

FrameReader::FrameReader(const ChunkIndex& index, ReadCompressed read)
    : decoder_(index), read_(std::move(read)) {}

const std::string& FrameReader::Frame(std::uint32_t number) {
  for (const auto& [cached, bytes] : frames_) {
    if (cached == number) return bytes;
  }
  // Read and decoded before anything is dropped, so a throw leaves the kept frames as they were.
  std::string decoded = decoder_.Decode(number, read_(number));
  // The oldest read goes first, and a hit does not renew a frame: after 1, 2, 3, 4, reading 5
  // drops 1 even if 1 was just used. Removing at the front and adding at the back of a deque
  // leaves references to the other frames valid.
  if (frames_.size() == kFramesKept) frames_.pop_front();
  frames_.emplace_back(number, std::move(decoded));
  return frames_.back().second;
}

std::string_view FrameReader::Chunk(std::size_t chunk) {
  const ChunkPlace& place = decoder_.Index().chunks[chunk];
  // Frame returns a reference into the cache, so the view points at kept bytes and not at a
  // temporary.
  return std::string_view(Frame(place.frame)).substr(place.offset_in_frame, place.length);
}

}  // namespace tolvane::chunking
