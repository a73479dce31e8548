#include "publish/tree/download_estimate.h"

#include <unordered_set>

#include "delta_formats/chunk_plan.h"
#include "publish/chunks/chunk_catalogue.h"

namespace tolvane::publish {
namespace {

// A file a player of the previous revision holds, and whose .bz2 is large enough for a launcher
// to look for its parts at all; any other changed file comes whole without a list being read.
bool LooksForParts(const RevisionFile& file) {
  return file.previous_md5 &&
         file.published_size >= static_cast<std::uint64_t>(chunking::kSmallestDeltaDownload);
}

bool Pays(std::uint64_t parts, const RevisionFile& file) {
  return chunking::PartsPay(static_cast<std::int64_t>(parts),
                            static_cast<std::int64_t>(file.published_size));
}

// What the file costs by the patch list: its patch, or the whole .bz2 where the list says
// `whole` or the patch does not pay; nothing when the list does not name its two contents (the
// launcher then goes by the chunk list).
std::optional<std::uint64_t> ByPatch(const RevisionFile& file, const manifest::PatchList& list) {
  const auto patch = list.patches.find({*file.previous_md5, file.md5});
  if (patch == list.patches.end()) return std::nullopt;
  if (!patch->second) return file.published_size;
  const auto bytes = static_cast<std::uint64_t>(patch->second->size);
  return Pays(bytes, file) ? bytes : file.published_size;
}

// What the file costs by the chunk list: the .bz2 when the list has no index for it; else the
// index, which is fetched to plan, and the frames of the chunks its previous version lacks, or the
// .bz2 where they do not pay or the previous version's chunks are not known here.
std::uint64_t ByChunks(const RevisionFile& file, const manifest::ChunkList& list,
                       const ChunkStore& store, std::size_t& by_parts) {
  const auto name = list.indexes.find(file.md5);
  if (name == list.indexes.end()) return file.published_size;
  const auto index_bytes = static_cast<std::uint64_t>(name->second.size);
  const auto index = store.ReadIndex(name->second);
  const auto previous = store.IndexOf(*file.previous_md5);
  if (!index || !previous) return index_bytes + file.published_size;
  std::unordered_set<chunking::ChunkHash, ChunkHashKey> held;
  for (const chunking::ChunkPlace& chunk : previous->chunks) held.insert(chunk.hash);
  const chunking::FetchPlan plan = chunking::PlanFetch(
      *index, [&held](const chunking::ChunkHash& hash) { return held.contains(hash); });
  if (!Pays(plan.bytes + index_bytes, file)) return index_bytes + file.published_size;
  ++by_parts;
  return index_bytes + plan.bytes;
}

}  // namespace

void EstimateDownloads(const std::vector<RevisionFile>& files, const RevisionLists& lists,
                       const ChunkStore& store, DeltaReport& report) {
  bool patch_list_read = false;
  bool chunk_list_read = false;
  for (const RevisionFile& file : files) {
    if (file.previous_md5 == file.md5) continue;
    report.whole_download_bytes += file.published_size;
    if (!LooksForParts(file)) {
      report.delta_download_bytes += file.published_size;
      continue;
    }
    patch_list_read = true;
    if (const auto bytes = ByPatch(file, lists.patches)) {
      report.delta_download_bytes += *bytes;
      if (*bytes < file.published_size) ++report.by_parts;
      continue;
    }
    chunk_list_read = true;
    report.delta_download_bytes += ByChunks(file, lists.chunks, store, report.by_parts);
  }
  // A launcher reads the patch list once a file may come by its parts, and the chunk list when the
  // patch list leaves such a file to it.
  if (patch_list_read) report.delta_download_bytes += report.patch_list_bytes;
  if (chunk_list_read) report.delta_download_bytes += report.list_bytes;
}

}  // namespace tolvane::publish
