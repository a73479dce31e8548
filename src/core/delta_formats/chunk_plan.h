#pragma once
// What a delta update fetches for a file: the frames that hold the chunks a local copy lacks, as
// byte ranges of their packs, merged where they are close (a single range per request, so any
// static server or CDN serves them). The launcher plans with it, and the publisher tells with it
// what a player of the previous revision would fetch. Any thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "delta_formats/chunk_index.h"

namespace tolvane::chunking {

// Frames of a pack closer than this are fetched in one range, the bytes between them too: a
// request costs about as much as this many bytes.
inline constexpr std::uint64_t kMergeGap = 16 << 10;

// Below this a .bz2 is fetched whole: an index and a range would cost about as much.
inline constexpr std::int64_t kSmallestDeltaDownload = 64 << 10;

// True when fetching `parts` bytes (an index with its frames, or a patch) pays against the whole
// .bz2 of `bz2` bytes: a launcher takes parts only up to half of it, for the requests and the
// work of putting them together cost too.
inline constexpr bool PartsPay(std::int64_t parts, std::int64_t bz2) { return parts <= bz2 / 2; }

struct PackRange {
  std::uint32_t pack = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::vector<std::uint32_t> frames;  // in the range, by offset
};

struct FetchPlan {
  std::vector<PackRange> ranges;  // by pack, then offset
  std::uint64_t bytes = 0;        // of all the ranges
  std::uint64_t kept_bytes = 0;   // of the file, from chunks the local copy has
};

// `have(hash)` tells whether the local copy holds a chunk of that hash.
FetchPlan PlanFetch(const ChunkIndex& index, const std::function<bool(const ChunkHash&)>& have);

}  // namespace tolvane::chunking
