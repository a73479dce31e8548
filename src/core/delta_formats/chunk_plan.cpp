/*
 * Marks each frame that holds a chunk the local copy lacks, sorts those frames by pack and offset,
 * and joins neighbours into ranges in one pass.
 */
#include "delta_formats/chunk_plan.h"

#include <algorithm>

namespace tolvane::chunking {

FetchPlan PlanFetch(const ChunkIndex& index, const std::function<bool(const ChunkHash&)>& have) {
  FetchPlan plan;
  std::vector<bool> needed(index.frames.size(), false);
  for (const ChunkPlace& chunk : index.chunks) {
    if (have(chunk.hash)) {
      // A chunk that repeats in the file counts at each place, so this is a number of file bytes.
      plan.kept_bytes += chunk.length;
    } else {
      needed[chunk.frame] = true;
    }
  }
  std::vector<std::uint32_t> frames;
  for (std::uint32_t i = 0; i < needed.size(); ++i) {
    if (needed[i]) frames.push_back(i);
  }
  std::sort(frames.begin(), frames.end(), [&index](std::uint32_t a, std::uint32_t b) {
    const Frame& x = index.frames[a];
    const Frame& y = index.frames[b];
    return x.pack != y.pack ? x.pack < y.pack : x.offset < y.offset;
  });
  for (const std::uint32_t i : frames) {
    const Frame& frame = index.frames[i];
    PackRange* last = plan.ranges.empty() ? nullptr : &plan.ranges.back();
    const std::uint64_t end = frame.offset + frame.length;
    // After a range of 1000 bytes at offset 0, a frame at 17384 still joins (1000 + 16384) and one
    // at 17385 starts a new range.
    if (last != nullptr && last->pack == frame.pack &&
        frame.offset <= last->offset + last->length + kMergeGap) {
      // The max keeps the range from shrinking when a frame ends inside it.
      last->length = std::max(last->length, end - last->offset);
      last->frames.push_back(i);
    } else {
      plan.ranges.push_back({frame.pack, frame.offset, frame.length, {i}});
    }
  }
  for (const PackRange& range : plan.ranges) plan.bytes += range.length;
  return plan;
}

}  // namespace tolvane::chunking
