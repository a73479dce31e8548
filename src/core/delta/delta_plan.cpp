/*
 * Plans the update of one file from its index and the local copy: which frames to fetch, and the
 * URLs to try for each pack.
 */
#include "delta/delta_plan.h"

#include <utility>

namespace tolvane::delta {

DeltaPlan PlanDelta(chunking::ChunkIndex index, LocalChunks local,
                    const std::vector<std::string>& bases, std::int64_t index_bytes) {
  DeltaPlan plan{.index = std::move(index), .local = std::move(local), .index_bytes = index_bytes};
  // Both arguments have been moved from by now, so the planning reads the plan's own members.
  plan.fetch = chunking::PlanFetch(plan.index, [&plan](const chunking::ChunkHash& hash) {
    return plan.local.Find(hash) != nullptr;
  });
  for (const chunking::PackName& pack : plan.index.packs) {
    std::vector<std::string> urls;
    for (const std::string& base : bases) {
      urls.push_back(base + chunking::kChunkFolder + chunking::PackFileName(pack.hash));
    }
    plan.pack_urls.push_back(std::move(urls));
  }
  return plan;
}

}  // namespace tolvane::delta
