/*
 * Converts a ChunkIndex to and from its binary form, and wraps that form in bzip2 for the
 * published file. WriteChunkIndex lays down a magic line, a header with three counts, then the
 * pack, frame and chunk records; ReadChunkIndex takes them back in the same order. Reading checks
 * lengths before allocating and ends with Unsound, so callers get an index whose references stay
 * in bounds. DecodeFrame holds frames to the same length limit that Unsound sets.
 */
#include "delta_formats/chunk_index.h"

#include <algorithm>
#include <cstring>

#include "bzip2/bzip2_bytes.h"

namespace tolvane::chunking {
namespace {

constexpr std::string_view kMagic = "TolvaneChunkIndex1\n";

// Appends numbers with the lowest byte first, whatever the machine's own order: 0x1234 in 4 bytes
// becomes 34 12 00 00.
class Writer {
 public:
  void Put(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out_ += static_cast<char>((value >> (8 * i)) & 0xff);
  }
  void Put(const ChunkHash& hash) { out_.append(hash.begin(), hash.end()); }
  std::string& Text() { return out_; }

 private:
  std::string out_;
};

// Reads what Writer wrote. A step that fails leaves the position where it was, and the position
// moves only after a length check, so it stays within the bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Left() const { return bytes_.size() - at_; }
  bool Skip(std::string_view expected) {
    if (bytes_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }
  bool Get(std::uint64_t& value, int bytes) {
    if (Left() < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      // The cast to an unsigned byte comes before the widening: where char is signed, 0xff would
      // otherwise become a number with all its high bits set.
      value |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += static_cast<std::size_t>(bytes);
    return true;
  }
  bool Get(std::uint32_t& value) {
    std::uint64_t wide = 0;
    if (!Get(wide, 4)) return false;
    value = static_cast<std::uint32_t>(wide);
    return true;
  }
  template <std::size_t N>
  bool Get(std::array<std::uint8_t, N>& out) {
    if (Left() < N) return false;
    std::memcpy(out.data(), bytes_.data() + at_, N);
    at_ += N;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Bytes per record, 24, 20 and 28, as the loops of WriteChunkIndex put them. A field added there
// must be added here and in ReadChunkIndex, or the length check refuses the index.
constexpr std::size_t kPackRecord = 16 + 8;
constexpr std::size_t kFrameRecord = 4 + 8 + 4 + 4;
constexpr std::size_t kChunkRecord = 16 + 4 + 4 + 4;

std::optional<ChunkIndex> Refuse(std::string* why, const char* text) {
  if (why) *why = text;
  return std::nullopt;
}

// Every place the index names lies within what it names: frames within their packs, chunks within
// their frames, chunk lengths within the chunker's bounds and adding up to the file.
const char* Unsound(const ChunkIndex& index) {
  for (const Frame& frame : index.frames) {
    if (frame.pack >= index.packs.size()) return "a frame names a pack the index does not list";
    const std::uint64_t pack_size = index.packs[frame.pack].size;
    // The offset is tested first so that the subtraction cannot wrap. In a pack of 100 bytes, a
    // frame at 90 of length 20 is refused because 20 > 10; adding offset and length instead could
    // overflow and pass.
    if (frame.offset > pack_size || frame.length > pack_size - frame.offset || frame.length == 0) {
      return "a frame lies outside its pack";
    }
    // The larger of the two limits applies, so that a frame can hold one chunk of the greatest
    // length.
    if (frame.raw_length == 0 ||
        frame.raw_length > std::max<std::uint32_t>(kMaxFrameBytes, kMaxChunk)) {
      return "a frame is empty or longer than a frame can be";
    }
  }
  std::uint64_t total = 0;
  for (const ChunkPlace& chunk : index.chunks) {
    if (chunk.length == 0 || chunk.length > kMaxChunk)
      return "a chunk is empty or longer than a chunk can be";
    // Must come before the next line, which uses the number as a position in the frames.
    if (chunk.frame >= index.frames.size()) return "a chunk names a frame the index does not list";
    const std::uint32_t raw = index.frames[chunk.frame].raw_length;
    if (chunk.offset_in_frame > raw || chunk.length > raw - chunk.offset_in_frame) {
      return "a chunk lies outside its frame";
    }
    total += chunk.length;
  }
  // AssembleFile writes the chunks one after another, so their sum is the length of the file it
  // makes.
  if (total != index.file_size) return "the chunks do not add up to the file's size";
  return nullptr;
}

}  // namespace

std::string WriteChunkIndex(const ChunkIndex& index) {
  Writer out;
  // Assigns rather than appends, so it has to come before the first Put.
  out.Text() = kMagic;
  out.Put(index.file_size, 8);
  out.Put(index.md5);
  out.Put(index.packs.size(), 4);
  out.Put(index.frames.size(), 4);
  out.Put(index.chunks.size(), 4);
  for (const PackName& pack : index.packs) {
    out.Put(pack.hash);
    out.Put(pack.size, 8);
  }
  for (const Frame& frame : index.frames) {
    out.Put(frame.pack, 4);
    out.Put(frame.offset, 8);
    out.Put(frame.length, 4);
    out.Put(frame.raw_length, 4);
  }
  for (const ChunkPlace& chunk : index.chunks) {
    out.Put(chunk.hash);
    out.Put(chunk.length, 4);
    out.Put(chunk.frame, 4);
    out.Put(chunk.offset_in_frame, 4);
  }
  return std::move(out.Text());
}

std::optional<ChunkIndex> ReadChunkIndex(std::string_view bytes, std::string* why) {
  if (static_cast<std::int64_t>(bytes.size()) > kMaxIndexBytes) {
    return Refuse(why, "longer than an index can be");
  }
  Reader in(bytes);
  if (!in.Skip(kMagic)) return Refuse(why, "not a chunk index of this format");
  ChunkIndex index;
  std::uint32_t packs = 0, frames = 0, chunks = 0;
  if (!in.Get(index.file_size, 8) || !in.Get(index.md5) || !in.Get(packs) || !in.Get(frames) ||
      !in.Get(chunks)) {
    return Refuse(why, "cut short in its header");
  }
  // The counts must fit the bytes before anything is allocated for them.
  const std::uint64_t records =
      kPackRecord * std::uint64_t{packs} + kFrameRecord * frames + kChunkRecord * chunks;
  // One pack, two frames and three chunks need 24 + 40 + 84 = 148 bytes. Exactly that many must be
  // left: bytes after the last record are refused as well as missing ones.
  if (records != in.Left()) return Refuse(why, "its counts do not match its length");
  index.packs.resize(packs);
  for (PackName& pack : index.packs) in.Get(pack.hash), in.Get(pack.size, 8);
  index.frames.resize(frames);
  for (Frame& frame : index.frames) {
    std::uint64_t pack = 0;
    in.Get(pack, 4), in.Get(frame.offset, 8), in.Get(frame.length), in.Get(frame.raw_length);
    frame.pack = static_cast<std::uint32_t>(pack);
  }
  index.chunks.resize(chunks);
  for (ChunkPlace& chunk : index.chunks) {
    in.Get(chunk.hash), in.Get(chunk.length), in.Get(chunk.frame), in.Get(chunk.offset_in_frame);
  }
  // The records are only numbers until this passes; after it, a chunk's frame and a frame's pack
  // can be used as positions without another check.
  if (const char* unsound = Unsound(index)) return Refuse(why, unsound);
  return index;
}

// Running sums of the lengths: chunks of 10, 20 and 5 bytes start at 0, 10 and 30 in the file.
std::vector<std::uint64_t> ChunkOffsets(const ChunkIndex& index) {
  std::vector<std::uint64_t> offsets;
  offsets.reserve(index.chunks.size());
  std::uint64_t at = 0;
  for (const ChunkPlace& chunk : index.chunks) {
    offsets.push_back(at);
    at += chunk.length;
  }
  return offsets;
}

std::string PackFileName(const ChunkHash& name) { return HashToHex(name) + ".pack"; }

std::string IndexFileName(const ChunkHash& name) { return HashToHex(name) + ".idx"; }

std::optional<std::string> DecodeFrame(std::string_view compressed, std::uint32_t raw_length) {
  // Checked before decoding, since `raw_length` is the limit passed to the decoder.
  if (raw_length > std::max<std::uint32_t>(kMaxFrameBytes, kMaxChunk)) return std::nullopt;
  // A frame is its stream and nothing more: bytes left after the stream's end mean the index
  // places the frame wrongly in its pack, though the stream itself decodes.
  std::optional<std::string> raw = DecodeBzip2(compressed, raw_length);
  // The decoder's limit stops only output that is too long; a shorter one is refused here, as the
  // chunks' places in the frame count on the full length.
  if (!raw || raw->size() != raw_length) return std::nullopt;
  return raw;
}

std::string IndexFileBytes(const ChunkIndex& index) {
  return CompressToBzip2(WriteChunkIndex(index));
}

std::optional<ChunkIndex> ReadIndexFile(std::string_view file, std::string* why) {
  // The same limit applies twice: here to the compressed file, below to what it decodes to, since
  // a small bzip2 file can expand greatly.
  if (static_cast<std::int64_t>(file.size()) > kMaxIndexBytes) {
    return Refuse(why, "longer than an index can be");
  }
  bool too_large = false;
  const std::optional<std::string> raw =
      DecodeBzip2(file, static_cast<std::size_t>(kMaxIndexBytes), &too_large);
  // Tested before `raw` so that an oversized index gets its own reason, not the one for a broken
  // stream.
  if (too_large) return Refuse(why, "decodes to more than an index can be");
  if (!raw) return Refuse(why, "not one whole bzip2 stream of an index");
  return ReadChunkIndex(*raw, why);
}

}  // namespace tolvane::chunking
