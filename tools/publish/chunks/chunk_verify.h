#pragma once
// The check of a new index before the revision's list names it, against the files as they lie in
// the chunk folder: the index reads back under its name, every chunk's bytes taken from its
// decoded frame hash to the chunk's hash, and the chunks add up to the file, size and MD5. Frames
// are decoded on `threads` threads; called from the build's thread.

#include <filesystem>

#include "delta_formats/chunk_list.h"
#include "publish/tree/revision_file.h"

namespace tolvane::publish {

// Throws PublishError naming the file and what does not hold.
void VerifyIndex(const std::filesystem::path& folder, const manifest::IndexName& name,
                 const RevisionFile& file, unsigned threads);

}  // namespace tolvane::publish
