/*
 * Reads byte ranges of a content that exists only as chunks inside compressed frames of pack
 * files. Read finds the chunk holding the offset, then copies chunk by chunk from frames that the
 * frame reader hands out; the reader calls back into Compressed for a frame's bytes. Stream and
 * frame errors are turned into PublishError with the pack's name. The index is held by reference
 * and must outlive the object.
 */
#include "publish/chunks/indexed_content.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/path.h"
#include "publish/tree/publisher.h"
#include "util/stream.h"

namespace tolvane::publish {

// The callback captures this, so the object must stay at one address for as long as frames_ is
// used.
IndexedContent::IndexedContent(std::filesystem::path folder, const chunking::ChunkIndex& index)
    : folder_(std::move(folder)),
      index_(index),
      starts_(chunking::ChunkOffsets(index)),
      frames_(index, [this](std::uint32_t number) { return Compressed(number); }) {}

// Reads just the frame's own stretch of its pack, from frame.offset for frame.length bytes. The
// pack is opened anew on each call.
std::string IndexedContent::Compressed(std::uint32_t number) const {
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
  return compressed;
}

const std::string& IndexedContent::Frame(std::uint32_t number) {
  try {
    return frames_.Frame(number);
  } catch (const chunking::EFrameUnusable& error) {
    // The error carries no pack name, so it is looked up again through the frame's number.
    const std::string pack = chunking::PackFileName(index_.packs[index_.frames[number].pack].hash);
    if (error.fault() == chunking::EFrameUnusable::Fault::kDoesNotDecode) {
      throw PublishError("a frame of the earlier content's pack " + pack + " does not decode");
    }
    throw PublishError("a chunk of the earlier content in " + pack + " does not match its hash");
  }
}

void IndexedContent::Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  // Testing offset first keeps the subtraction from wrapping, and subtracting instead of adding
  // keeps a huge size from overflowing the sum.
  if (offset > Size() || size > Size() - offset) {
    throw PublishError("a read past the end of the earlier content");
  }
  // upper_bound finds the first chunk that starts after offset, and the one before it holds the
  // byte. With starts 0, 100 and 250, offset 120 gives 2 - 1 = 1.
  auto chunk = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                        starts_.begin() - 1);
  while (size > 0) {
    const chunking::ChunkPlace& place = index_.chunks[chunk];
    const std::string& frame = Frame(place.frame);
    const std::uint64_t within = offset - starts_[chunk];
    // Copies up to the chunk's end at most: 20 bytes into a chunk of 150, a read of 200 takes 130
    // here and leaves 70 for the next chunk.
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
