#pragma once
// What a player of the previous revision downloads to reach this one, as the build reports it:
// the whole .bz2 of every file that changed, and what its launcher fetches with delta updates,
// chosen by the launcher's own rules (which files it looks for parts of, the lists it reads, the
// index it fetches to plan, and parts only where they pay, else the .bz2): the file's patch, or
// the frames that hold the chunks the player's copy lacks. Main thread.

#include <vector>

#include "delta_formats/chunk_list.h"
#include "delta_formats/patch_list.h"
#include "publish/chunks/chunk_store.h"
#include "publish/tree/publisher.h"
#include "publish/tree/revision_file.h"

namespace tolvane::publish {

struct RevisionLists {
  const manifest::ChunkList& chunks;
  const manifest::PatchList& patches;
};

// Fills the download figures of `report`; `lists` are this revision's, `store` the chunk folder as
// the build found it (it knows the previous versions' indexes).
void EstimateDownloads(const std::vector<RevisionFile>& files, const RevisionLists& lists,
                       const ChunkStore& store, DeltaReport& report);

}  // namespace tolvane::publish
