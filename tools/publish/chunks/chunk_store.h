#pragma once
// The chunk folder of a published tree (`chunks/` beside the manifest) as a build finds it: the
// lists of the revisions built before, the indexes they name (each read and checked against its
// name), which revisions stay, and the catalogue of the chunks that lie in packs still there.
// After the manifest is renamed in, what no kept revision needs is removed. Main thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "delta_formats/chunk_index.h"
#include "delta_formats/chunk_list.h"
#include "publish/chunks/chunk_catalogue.h"

namespace tolvane::publish {

std::filesystem::path ChunkFolder(const std::filesystem::path& out);

// The revisions whose lists stay: `revision` itself and the `keep` - 1 highest of the others, so
// that the list the new manifest's players read is never the one removed.
std::set<std::int32_t> KeptRevisions(const std::set<std::int32_t>& listed, std::int32_t revision,
                                     std::size_t keep);

class ChunkStore {
 public:
  // Reads every list in `folder` and the indexes of those kept when `revision` is built.
  ChunkStore(std::filesystem::path folder, std::int32_t revision, std::size_t keep);

  const std::filesystem::path& Folder() const { return folder_; }
  ChunkCatalogue& Catalogue() { return catalogue_; }

  // The index a kept list names for content of this MD5, sound and with every pack it names in
  // place: a file whose content did not change keeps it.
  std::optional<manifest::IndexName> ReusableIndex(const std::string& md5) const;
  // The index any list names for content of this MD5 (an earlier version of a file), newest
  // revision first; nothing when none reads.
  std::optional<chunking::ChunkIndex> IndexOf(const std::string& md5) const;
  // The index under `name`, when its bytes are those the name says and they read as an index.
  std::optional<chunking::ChunkIndex> ReadIndex(const manifest::IndexName& name) const;

 private:
  bool PackInPlace(const chunking::PackName& pack);
  void AddToCatalogue(const chunking::ChunkIndex& index);

  std::filesystem::path folder_;
  std::map<std::int32_t, manifest::ChunkList> lists_;  // every list that reads
  std::map<std::string, manifest::IndexName> reusable_;
  std::map<chunking::ChunkHash, bool> packs_in_place_;
  ChunkCatalogue catalogue_;
};

// The lists of revisions not kept (chunk and patch lists) are removed with their signatures, then
// the indexes no kept list names, the packs no kept index names and the patches no kept patch
// list names. A folder that does not list to its end, or a
// kept list or index that does not read, removes nothing: what it names is not known.
void PruneChunkFolder(const std::filesystem::path& folder, std::int32_t revision, std::size_t keep);

}  // namespace tolvane::publish
