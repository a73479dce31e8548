#pragma once
// The build's step for players of the previous revision, after the chunk step: for every large
// file whose content changed from it, the patch that makes the new content of the earlier one
// (read from the chunk folder through its earlier index), checked by applying it; or "whole"
// where the contents share too little for a patch to pay; then the revision's patch list, its
// signature first. Called from the build's thread; makes the patches on `threads` threads.

#include <vector>

#include "delta_formats/chunk_list.h"
#include "delta_formats/patch_list.h"
#include "publish/chunks/chunk_store.h"
#include "publish/tree/publisher.h"
#include "publish/tree/revision_file.h"

namespace tolvane::publish {

// Fills the patch counts of `report`, and tells `progress` of the patches phase. Throws
// PublishError when a patch written does not make its file; an earlier content that cannot be read
// gets no line (its players go by the chunks).
manifest::PatchList PublishPatches(const PublishOptions& options,
                                   const std::vector<RevisionFile>& files,
                                   const manifest::ChunkList& list, const ChunkStore& store,
                                   unsigned threads, DeltaReport& report,
                                   const ProgressCall& progress);

}  // namespace tolvane::publish
