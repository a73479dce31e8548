#pragma once
// Finds the patch of a file from its earlier content: the chunks both contents have are copied,
// each copy then stretched byte by byte into the bytes beside it that the two still share, so
// that what remains new is about what really changed. Memory is a few dozen bytes a chunk. One
// thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "delta_formats/chunk_index.h"
#include "delta_formats/file_patch.h"

namespace tolvane::publish {

// A piece of the new content at `offset`: copied from the earlier one, or new bytes.
struct PlacedPiece {
  std::uint64_t offset = 0;
  patching::PatchPiece piece;
};

// Reads `size` bytes of one content at `offset` into `out`.
using ReadContent = std::function<void(std::uint64_t offset, std::uint8_t* out, std::size_t size)>;

struct PatchSources {
  const chunking::ChunkIndex& earlier;
  ReadContent read_earlier;
  const chunking::ChunkIndex& now;
  ReadContent read_now;
};

// The pieces of the new content, in its order, adding up to its size.
std::vector<PlacedPiece> MatchPieces(const PatchSources& sources);

// The bytes the pieces leave new.
std::uint64_t NewBytes(const std::vector<PlacedPiece>& pieces);

// Writes the patch of those pieces to `out`, the new bytes read from the new content.
void WritePatch(TStream& out, const patching::PatchEnds& ends,
                const std::vector<PlacedPiece>& pieces, const ReadContent& read_now);

}  // namespace tolvane::publish
