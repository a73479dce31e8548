#pragma once
// The part of a tree's check that a rollback relies on: every kept manifest of the chunk folder
// (`N.files.lst.bz2`) reads as a manifest of revision N, and every small file's content it names
// that the tree does not serve is kept as `<md5>.bz2` and decodes to that MD5 (a large file's
// content is in its index, which the chunk check covers). A kept manifest above the tree's revision
// is of a build or a push not yet done, which no rollback reads. Main thread; decodes on `threads`
// threads.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "publish/release/tree_check.h"

namespace tolvane::publish {

// `revision` and `served`: the tree's manifest's revision and the digests of its files.
void CheckHistory(const std::filesystem::path& folder, std::int32_t revision,
                  const std::set<std::string>& served, unsigned threads, TreeCheckReport& report);

}  // namespace tolvane::publish
