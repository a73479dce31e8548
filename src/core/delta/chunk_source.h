#pragma once
// The published description of a revision's large files, fetched and checked before any of it is
// used: the revision's chunk list and patch list (each signed like the manifest when keys are
// trusted, for the same revision and channel) and a file's index (the one the list names, by its
// BLAKE2b and size, for the content the manifest asks for). Each is asked of the trees in turn
// until one has it. Worker threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "delta_formats/chunk_index.h"
#include "delta_formats/chunk_list.h"
#include "delta_formats/patch_list.h"
#include "trust/minisign.h"

namespace tolvane::delta {

template <typename List>
struct RevisionListOutcome {
  std::optional<List> list;
  std::vector<std::string> bases;  // the tree that served it first, then the others
  std::string why;                 // UTF-8, for the log, when there is no list
  std::int64_t bytes = 0;          // downloaded
};
using ListOutcome = RevisionListOutcome<manifest::ChunkList>;
using PatchListOutcome = RevisionListOutcome<manifest::PatchList>;

struct ListRequest {
  std::vector<std::string> bases;  // the trees' URLs, each ending in "/", the primary first
  std::int32_t revision = 0;
  std::vector<minisign::PublicKey> trusted_keys;  // none: an unsigned list is used
  std::string channel;                            // empty: live
};
ListOutcome FetchChunkList(const ListRequest& request);
PatchListOutcome FetchPatchList(const ListRequest& request);

struct IndexOutcome {
  std::optional<chunking::ChunkIndex> index;
  std::vector<std::string> bases;  // the tree that served it first, then the others
  std::string why;                 // UTF-8, for the log, when there is no index
  std::int64_t bytes = 0;          // downloaded
};

// The index `name` for the content of MD5 `digest`, from `bases` (the list's tree first).
IndexOutcome FetchChunkIndex(const std::vector<std::string>& bases, const manifest::IndexName& name,
                             const std::string& digest);

}  // namespace tolvane::delta
