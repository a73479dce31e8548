#pragma once
// The index of a large file published for delta updates: the file's size and MD5, and per chunk
// its length, hash and where its bytes lie in the chunk packs (a frame of a pack, and its place
// in the frame once the frame is decoded). A pack is a row of frames, each one bzip2 stream of
// whole chunks. Indexes and packs are named by the BLAKE2b of their bytes, so they never change
// under their names. Reading an index trusts nothing: every count and place is checked against
// the others and the bounds below. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "delta_formats/chunking.h"
#include "digest/md5.h"

namespace tolvane::chunking {

// A frame holds at most this many bytes of chunks (a bzip2 block of level 9), or one chunk.
inline constexpr std::uint32_t kMaxFrameBytes = 900000;
// The largest index read: a file of 20 GiB in average chunks needs some 18 MiB.
inline constexpr std::int64_t kMaxIndexBytes = 64 << 20;

struct PackName {
  ChunkHash hash{};        // BLAKE2b of the pack's bytes, 128 bits: its file is <hex>.pack
  std::uint64_t size = 0;  // bytes
};

struct Frame {
  std::uint32_t pack = 0;  // in ChunkIndex::packs
  std::uint64_t offset = 0;
  std::uint32_t length = 0;      // compressed bytes in the pack
  std::uint32_t raw_length = 0;  // bytes once decoded
};

struct ChunkPlace {
  ChunkHash hash{};
  std::uint32_t length = 0;
  std::uint32_t frame = 0;            // in ChunkIndex::frames
  std::uint32_t offset_in_frame = 0;  // in the decoded frame
};

struct ChunkIndex {
  std::uint64_t file_size = 0;
  MD5Digest md5{};
  std::vector<PackName> packs;
  std::vector<Frame> frames;
  std::vector<ChunkPlace> chunks;  // in file order; their lengths add up to file_size
};

// Where each chunk of the index begins in the file, in the index's order.
std::vector<std::uint64_t> ChunkOffsets(const ChunkIndex& index);

// The index as bytes.
std::string WriteChunkIndex(const ChunkIndex& index);
// The index those bytes hold; nothing, with `why` set (English, for the reasons), when they are
// not a sound index.
std::optional<ChunkIndex> ReadChunkIndex(std::string_view bytes, std::string* why = nullptr);

// The index as its file is published: its bytes as one bzip2 stream (the lengths and places
// pack to little; the hashes, two thirds of it, not at all).
std::string IndexFileBytes(const ChunkIndex& index);
// The index a published file holds, decoded to at most kMaxIndexBytes; nothing, with `why` set,
// when it is no such file.
std::optional<ChunkIndex> ReadIndexFile(std::string_view file, std::string* why = nullptr);

// The file names of the published parts, under the tree's chunk folder.
std::string PackFileName(const ChunkHash& name);
std::string IndexFileName(const ChunkHash& name);
inline constexpr const char* kChunkFolder = "chunks/";

// Decodes one frame (a bzip2 stream) that must give exactly `raw_length` bytes; nothing when it
// does not.
std::optional<std::string> DecodeFrame(std::string_view compressed, std::uint32_t raw_length);

}  // namespace tolvane::chunking
