/*
 * Serves byte ranges of a content stored as chunks inside compressed frames of pack files. Read
 * locates the first chunk by offset and copies chunk by chunk; Frame supplies the decoded frame,
 * from a small cache or by reading and decoding its stretch of the pack. A range past the end, an
 * unreadable pack or a frame that does not decode comes out as PublishError, and bytes copied
 * before that stay in the caller's buffer. The index is held by reference and must outlive the
 * object.
 */
#include "publish/indexed_content.h"

#include <algorithm>
#include <cstring>

#include "platform/path.h"
#include "publish/publisher.h"
#include "util/stream.h"

namespace tolvane::publish {
namespace {

// Bounds the memory to four decoded frames. It must be at least 1, or Frame would call pop_front
// on an empty deque.
constexpr std::size_t kFramesKept = 4;

}  // namespace

IndexedContent::IndexedContent(std::filesystem::path folder, const chunking::ChunkIndex& index)
    : folder_(std::move(folder)),
      index_(index),
      starts_(chunking::ChunkOffsets(index)),
      in_frame_(index.frames.size()) {
  for (std::uint32_t i = 0; i < index.chunks.size(); ++i)
    in_frame_[index.chunks[i].frame].push_back(i);
}

void IndexedContent::Check(std::uint32_t frame, const std::string& bytes,
                           const std::string& pack) const {
  for (const std::uint32_t i : in_frame_[frame]) {
    const chunking::ChunkPlace& chunk = index_.chunks[i];
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + chunk.offset_in_frame;
    if (chunking::HashChunk(data, chunk.length) != chunk.hash) {
      throw PublishError("a chunk of the earlier content in " + pack + " does not match its hash");
    }
  }
}

// The reference holds until the frame is pushed out of the cache, so Read copies from it before it
// asks for another.
const std::string& IndexedContent::Frame(std::uint32_t number) {
  // A hit does not move the frame to the back: frames leave in the order they were decoded, not by
  // last use.
  for (const auto& [cached, bytes] : frames_) {
    if (cached == number) return bytes;
  }
  const chunking::Frame& frame = index_.frames[number];
  const std::string pack = chunking::PackFileName(index_.packs[frame.pack].hash);
  std::string compressed(frame.length, '\0');
  try {
    TFileStream in(platform::ToPlatformName(folder_ / pack), TFileStream::Access::kRead);
    in.SetPosition(static_cast<std::int64_t>(frame.offset));
    in.ReadBuffer(compressed.data(), static_cast<std::int32_t>(compressed.size()));
  } catch (const EStreamError& error) {
    throw PublishError("the earlier content's pack " + pack + " cannot be read: " + error.what());
  }
  auto raw = chunking::DecodeFrame(compressed, frame.raw_length);
  if (!raw)
    throw PublishError("a frame of the earlier content's pack " + pack + " does not decode");
  // The oldest frame goes first, so the cache does not pass its limit. A failed read or decode has
  // thrown before this and leaves the cache as it was.
  if (frames_.size() == kFramesKept) frames_.pop_front();
  frames_.emplace_back(number, std::move(*raw));
  return frames_.back().second;
}

void IndexedContent::Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  // Written as a subtraction so that offset + size cannot wrap round; the first test keeps the
  // subtraction from going below zero.
  if (offset > Size() || size > Size() - offset) {
    throw PublishError("a read past the end of the earlier content");
  }
  // Steps back from the first chunk that starts after offset: with starts 0, 64 and 200, offset 64
  // gives 2 - 1 = 1. For a size of 0 the loop does not run, so the result is unused at the very
  // end of the content.
  auto chunk = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                        starts_.begin() - 1);
  while (size > 0) {
    const chunking::ChunkPlace& place = index_.chunks[chunk];
    const std::string& frame = Frame(place.frame);
    const std::uint64_t within = offset - starts_[chunk];
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, place.length - within));
    std::memcpy(out, frame.data() + place.offset_in_frame + within, count);
    out += count;
    offset += count;
    size -= count;
    ++chunk;
  }
}

}  // namespace tolvane::publish
