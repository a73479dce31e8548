#pragma once
// The build's step for delta updates, run once every .bz2 is written and before the manifest: the
// chunk folder gets the pack of the chunks that no kept revision holds yet, the index of every
// large file whose content has none, each checked against its file, then the revision's list
// (its signature first). Called from the build's thread; cuts, compresses and checks on
// `threads` threads.

#include <vector>

#include "delta_formats/chunk_list.h"
#include "publish/chunks/chunk_store.h"
#include "publish/tree/publisher.h"
#include "publish/tree/revision_file.h"

namespace tolvane::publish {

// Fills the chunk counts of `report`, and tells `progress` of the chunks phase and the checking
// phase. Throws PublishError; the list is renamed in only once every new index and frame checked,
// so a failed build leaves the previous revision's lists as they were.
manifest::ChunkList PublishChunks(const PublishOptions& options,
                                  const std::vector<RevisionFile>& files, ChunkStore& store,
                                  unsigned threads, DeltaReport& report,
                                  const ProgressCall& progress);

}  // namespace tolvane::publish
