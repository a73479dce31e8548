// The chunk index reader on any bytes: an index is refused with a reason, or written again byte
// for byte as it came; the fetch planned over an accepted index stays within its packs and holds
// every frame of a missing chunk once, and no other frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "delta_formats/chunk_index.h"
#include "delta_formats/chunk_plan.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace chunking = tolvane::chunking;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<chunking::ChunkIndex> index = chunking::ReadChunkIndex(bytes, &why);
  if (!index) {
    Check(!why.empty());
    return 0;
  }
  // The format has one way to write an index, so a sound one is its own writing.
  Check(chunking::WriteChunkIndex(*index) == bytes);

  // Half the chunks missing, chosen by their hash.
  const auto have = [](const chunking::ChunkHash& hash) { return (hash[0] & 1) == 0; };
  const chunking::FetchPlan plan = chunking::PlanFetch(*index, have);
  std::vector<int> fetched(index->frames.size(), 0);
  std::uint64_t bytes_planned = 0;
  const chunking::PackRange* previous = nullptr;
  for (const chunking::PackRange& range : plan.ranges) {
    Check(range.pack < index->packs.size() && range.length > 0 && !range.frames.empty());
    Check(range.offset <= index->packs[range.pack].size &&
          range.length <= index->packs[range.pack].size - range.offset);
    if (previous != nullptr && previous->pack == range.pack) {
      // Ranges of a pack closer than the merge gap would have been one.
      const std::uint64_t previous_end = previous->offset + previous->length;
      Check(range.offset > previous_end && range.offset - previous_end > chunking::kMergeGap);
    } else if (previous != nullptr) {
      Check(range.pack > previous->pack);
    }
    for (const std::uint32_t i : range.frames) {
      const chunking::Frame& frame = index->frames[i];
      Check(frame.pack == range.pack && frame.offset >= range.offset &&
            frame.offset + frame.length <= range.offset + range.length);
      ++fetched[i];
    }
    bytes_planned += range.length;
    previous = &range;
  }
  Check(plan.bytes == bytes_planned);
  std::uint64_t kept = 0;
  std::vector<int> needed(index->frames.size(), 0);
  for (const chunking::ChunkPlace& chunk : index->chunks) {
    if (have(chunk.hash)) {
      kept += chunk.length;
    } else {
      needed[chunk.frame] = 1;
    }
  }
  Check(plan.kept_bytes == kept && fetched == needed);
  return 0;
}
