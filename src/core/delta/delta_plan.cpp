/*
 * Turns a verified index with the player's chunks, or a patch's name, into a DeltaPlan that says
 * what to download and from which URLs.
 */
#include "delta/delta_plan.h"

#include <utility>

#include "delta_formats/file_patch.h"

namespace tolvane::delta {

DeltaPlan PlanDelta(chunking::ChunkIndex index, LocalChunks local,
                    const std::vector<std::string>& bases, std::int64_t index_bytes) {
  // Members are initialized in this order, so the size is read from `index` before it is moved
  // away.
  DeltaPlan plan{.way = DeltaPlan::Way::kChunks,
                 .file_size = index.file_size,
                 .index = std::move(index),
                 .local = std::move(local),
                 .index_bytes = index_bytes};
  // Asks plan.local, as `local` has been moved from by now.
  plan.fetch = chunking::PlanFetch(plan.index, [&plan](const chunking::ChunkHash& hash) {
    return plan.local.Find(hash) != nullptr;
  });
  // One entry per pack, in the index's order, so a pack's number also finds its URLs.
  for (const chunking::PackName& pack : plan.index.packs) {
    std::vector<std::string> urls;
    for (const std::string& base : bases) {
      urls.push_back(base + chunking::kChunkFolder + chunking::PackFileName(pack.hash));
    }
    plan.pack_urls.push_back(std::move(urls));
  }
  return plan;
}

DeltaPlan PlanPatch(const manifest::PatchName& name, const std::vector<std::string>& bases) {
  const auto size = static_cast<std::uint64_t>(name.size);
  // The index and local chunks stay empty; the single range covers the whole patch and names no
  // frames.
  DeltaPlan plan{.way = DeltaPlan::Way::kPatch,
                 .file_size = name.new_size,
                 .fetch = {.ranges = {{.pack = 0, .offset = 0, .length = size, .frames = {}}},
                           .bytes = size,
                           .kept_bytes = 0},
                 .patch = name.hash};
  std::vector<std::string> urls;
  for (const std::string& base : bases) {
    urls.push_back(base + chunking::kChunkFolder + patching::PatchFileName(name.hash));
  }
  plan.pack_urls.push_back(std::move(urls));
  return plan;
}

}  // namespace tolvane::delta
