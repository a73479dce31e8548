#pragma once
// A delta update of one file, planned: its verified index, the player's copy cut into chunks, the
// frames to fetch and where each pack of the index is published. Made once, then read by the
// install's threads. Any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "codec/chunk_index.h"
#include "codec/chunk_plan.h"
#include "delta/local_chunks.h"

namespace tolvane::delta {

struct DeltaPlan {
  chunking::ChunkIndex index;
  LocalChunks local;
  chunking::FetchPlan fetch = {};
  // Per pack of the index, its URL on the server that served the index, then on the others.
  std::vector<std::vector<std::string>> pack_urls = {};
  std::int64_t index_bytes = 0;  // downloaded to plan
};

// The plan of `index` against the player's copy; `bases` are the published trees' URLs (each
// ending in "/"), the first the one that served the index.
DeltaPlan PlanDelta(chunking::ChunkIndex index, LocalChunks local,
                    const std::vector<std::string>& bases, std::int64_t index_bytes);

}  // namespace tolvane::delta
