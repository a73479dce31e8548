#pragma once
// A delta update of one file, planned: what to fetch, from where, and how the new content is made
// of it. Either by chunks (its verified index, the player's copy cut into chunks, the frames to
// fetch) or by a patch (the player's copy is exactly the patch's earlier content: the patch is
// fetched whole as one range). Made once, then read by the install's threads. Any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "delta/local_chunks.h"
#include "delta_formats/chunk_index.h"
#include "delta_formats/chunk_plan.h"
#include "delta_formats/patch_list.h"

namespace tolvane::delta {

struct DeltaPlan {
  enum class Way { kChunks, kPatch };
  Way way = Way::kChunks;
  std::uint64_t file_size = 0;  // of the new content
  chunking::ChunkIndex index = {};
  LocalChunks local = {};
  // The ranges to fetch, one after another into the download file: frames of the index's packs,
  // or the whole patch as a range of "pack" 0.
  chunking::FetchPlan fetch = {};
  // Per pack of the index (or for the patch), its URL on the server that served the list or the
  // index, then on the others.
  std::vector<std::vector<std::string>> pack_urls = {};
  std::int64_t index_bytes = 0;    // downloaded to plan
  chunking::ChunkHash patch = {};  // the patch's BLAKE2b, by patch
};

// The plan of `index` against the player's copy; `bases` are the published trees' URLs (each
// ending in "/"), the first the one that served the index.
DeltaPlan PlanDelta(chunking::ChunkIndex index, LocalChunks local,
                    const std::vector<std::string>& bases, std::int64_t index_bytes);

// The plan of fetching the patch `name` from `bases` (the patch list's tree first).
DeltaPlan PlanPatch(const manifest::PatchName& name, const std::vector<std::string>& bases);

}  // namespace tolvane::delta
