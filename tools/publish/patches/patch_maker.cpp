#include "publish/patches/patch_maker.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "publish/chunks/chunk_catalogue.h"

namespace tolvane::publish {
namespace {

using chunking::ChunkHash;
using chunking::ChunkIndex;

constexpr std::size_t kCompareBlock = 4096;

bool IsCopy(const PlacedPiece& placed) { return placed.piece.old_offset.has_value(); }
std::uint64_t EarlierEnd(const PlacedPiece& copy) {
  return *copy.piece.old_offset + copy.piece.length;
}

// Appends a piece, joined to the last one when it goes on from it.
void Add(std::vector<PlacedPiece>& pieces, PlacedPiece placed) {
  if (placed.piece.length == 0) return;
  if (!pieces.empty()) {
    PlacedPiece& last = pieces.back();
    const bool both_new = !IsCopy(last) && !IsCopy(placed);
    const bool copy_goes_on =
        IsCopy(last) && IsCopy(placed) && EarlierEnd(last) == *placed.piece.old_offset;
    if (both_new || copy_goes_on) {
      last.piece.length += placed.piece.length;
      return;
    }
  }
  pieces.push_back(placed);
}

// The chunks of the new content, each copied from where the earlier content has it (where the
// last copy ends, when the chunk there is the same, so that a run of equal chunks stays one copy)
// or new.
std::vector<PlacedPiece> ChunkPieces(const ChunkIndex& earlier, const ChunkIndex& now) {
  const std::vector<std::uint64_t> starts = chunking::ChunkOffsets(earlier);
  std::unordered_map<ChunkHash, std::size_t, ChunkHashKey> first;
  for (std::size_t i = earlier.chunks.size(); i-- > 0;) first[earlier.chunks[i].hash] = i;
  const auto same_at = [&](std::uint64_t offset, const chunking::ChunkPlace& chunk) {
    const auto at = std::lower_bound(starts.begin(), starts.end(), offset);
    if (at == starts.end() || *at != offset) return false;
    const chunking::ChunkPlace& there =
        earlier.chunks[static_cast<std::size_t>(at - starts.begin())];
    return there.hash == chunk.hash && there.length == chunk.length;
  };
  std::vector<PlacedPiece> pieces;
  std::uint64_t offset = 0;
  for (const chunking::ChunkPlace& chunk : now.chunks) {
    PlacedPiece placed{offset, {.length = chunk.length, .old_offset = std::nullopt}};
    if (!pieces.empty() && IsCopy(pieces.back()) && same_at(EarlierEnd(pieces.back()), chunk)) {
      placed.piece.old_offset = EarlierEnd(pieces.back());
    } else if (const auto found = first.find(chunk.hash); found != first.end()) {
      placed.piece.old_offset = starts[found->second];
    }
    Add(pieces, placed);
    offset += chunk.length;
  }
  return pieces;
}

// Which way the bytes beside a copy are compared: after its end, or before its start.
enum class Side { kAfter, kBefore };

// How many bytes the two contents have equal in a row from `now_at` and `earlier_at` (after them,
// or before them), up to `most`.
std::uint64_t SameBytes(const PatchSources& sources, Side side, std::uint64_t now_at,
                        std::uint64_t earlier_at, std::uint64_t most) {
  std::array<std::uint8_t, kCompareBlock> a{};
  std::array<std::uint8_t, kCompareBlock> b{};
  const bool after = side == Side::kAfter;
  std::uint64_t same = 0;
  while (same < most) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(a.size(), most - same));
    sources.read_now(after ? now_at + same : now_at - same - count, a.data(), count);
    sources.read_earlier(after ? earlier_at + same : earlier_at - same - count, b.data(), count);
    // The bytes nearest the copy come first: the block's start after it, its end before it.
    const auto at = [after, count](std::size_t k) { return after ? k : count - 1 - k; };
    std::size_t equal = 0;
    while (equal < count && a[at(equal)] == b[at(equal)]) ++equal;
    same += equal;
    if (equal < count) break;
  }
  return same;
}

// Stretches the copies either side of every run of new bytes into it as far as the contents
// agree.
void Stretch(std::vector<PlacedPiece>& pieces, const PatchSources& sources) {
  const std::uint64_t earlier_size = sources.earlier.file_size;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    PlacedPiece& fresh = pieces[i];
    if (IsCopy(fresh)) continue;
    if (i > 0) {
      PlacedPiece& before = pieces[i - 1];
      const std::uint64_t room = std::min(fresh.piece.length, earlier_size - EarlierEnd(before));
      const std::uint64_t same =
          SameBytes(sources, Side::kAfter, fresh.offset, EarlierEnd(before), room);
      before.piece.length += same;
      fresh.offset += same;
      fresh.piece.length -= same;
    }
    if (i + 1 < pieces.size()) {
      PlacedPiece& after = pieces[i + 1];
      const std::uint64_t room = std::min(fresh.piece.length, *after.piece.old_offset);
      const std::uint64_t same =
          SameBytes(sources, Side::kBefore, after.offset, *after.piece.old_offset, room);
      after.offset -= same;
      *after.piece.old_offset -= same;
      after.piece.length += same;
      fresh.piece.length -= same;
    }
  }
}

}  // namespace

std::vector<PlacedPiece> MatchPieces(const PatchSources& sources) {
  std::vector<PlacedPiece> pieces = ChunkPieces(sources.earlier, sources.now);
  Stretch(pieces, sources);
  std::vector<PlacedPiece> joined;
  for (const PlacedPiece& placed : pieces) Add(joined, placed);
  return joined;
}

std::uint64_t NewBytes(const std::vector<PlacedPiece>& pieces) {
  std::uint64_t bytes = 0;
  for (const PlacedPiece& placed : pieces) {
    if (!IsCopy(placed)) bytes += placed.piece.length;
  }
  return bytes;
}

void WritePatch(TStream& out, const patching::PatchEnds& ends,
                const std::vector<PlacedPiece>& pieces, const ReadContent& read_now) {
  patching::PatchWriter writer(out, ends);
  std::vector<std::uint8_t> bytes(1 << 20);
  for (const PlacedPiece& placed : pieces) {
    if (IsCopy(placed)) {
      writer.Copy(*placed.piece.old_offset, placed.piece.length);
      continue;
    }
    for (std::uint64_t done = 0; done < placed.piece.length;) {
      const auto count = static_cast<std::size_t>(
          std::min<std::uint64_t>(bytes.size(), placed.piece.length - done));
      read_now(placed.offset + done, bytes.data(), count);
      writer.Insert(bytes.data(), count);
      done += count;
    }
  }
  writer.Finish();
}

}  // namespace tolvane::publish
