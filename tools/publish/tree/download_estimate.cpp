#include "publish/tree/download_estimate.h"

#include <unordered_set>

#include "delta_formats/chunk_plan.h"
#include "publish/chunks/chunk_catalogue.h"

namespace tolvane::publish {
namespace {

// The bytes the delta path fetches for a changed large file: the index and the frames of the
// chunks its previous version lacks. Nothing when either index is not there to plan with, or when
// it fetches more than half of the .bz2, where a launcher takes the whole file instead.
std::optional<std::uint64_t> DeltaBytes(const RevisionFile& file, const manifest::ChunkList& list,
                                        const ChunkStore& store) {
  const auto name = list.indexes.find(file.md5);
  if (name == list.indexes.end() || !file.previous_md5) return std::nullopt;
  const auto index = store.ReadIndex(name->second);
  const auto previous = store.IndexOf(*file.previous_md5);
  if (!index || !previous) return std::nullopt;
  std::unordered_set<chunking::ChunkHash, ChunkHashKey> held;
  for (const chunking::ChunkPlace& chunk : previous->chunks) held.insert(chunk.hash);
  const chunking::FetchPlan plan = chunking::PlanFetch(
      *index, [&held](const chunking::ChunkHash& hash) { return held.contains(hash); });
  const std::uint64_t bytes = plan.bytes + static_cast<std::uint64_t>(name->second.size);
  if (2 * bytes > file.published_size) return std::nullopt;
  return bytes;
}

}  // namespace

void EstimateDownloads(const std::vector<RevisionFile>& files, const RevisionLists& lists,
                       const ChunkStore& store, DeltaReport& report) {
  bool changed = false;
  bool by_chunks = false;
  for (const RevisionFile& file : files) {
    if (file.previous_md5 == file.md5) continue;
    changed = true;
    report.whole_download_bytes += file.published_size;
    const auto patch = file.previous_md5
                           ? lists.patches.patches.find({*file.previous_md5, file.md5})
                           : lists.patches.patches.end();
    if (patch == lists.patches.patches.end()) {
      const auto bytes = DeltaBytes(file, lists.chunks, store);
      by_chunks = by_chunks || lists.chunks.indexes.contains(file.md5);
      report.delta_download_bytes += bytes.value_or(file.published_size);
    } else {
      report.delta_download_bytes +=
          patch->second ? static_cast<std::uint64_t>(patch->second->size) : file.published_size;
    }
  }
  // A launcher reads the patch list first, and the chunk list when a file is left for it.
  if (changed) report.delta_download_bytes += report.patch_list_bytes;
  if (by_chunks) report.delta_download_bytes += report.list_bytes;
}

}  // namespace tolvane::publish
