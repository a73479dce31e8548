#pragma once
// The part of a tree's check that a rollback relies on: every kept manifest of the chunk folder
// (`N.files.lst.bz2`) reads as a manifest of revision N, and every small file's content it names
// that the tree does not serve is kept as `<md5>.bz2` and decodes to that MD5 (a large file's
// content is in its index, which the chunk check covers). Main thread; decodes on `threads`
// threads.

#include <filesystem>
#include <set>
#include <string>

#include "publish/release/tree_check.h"

namespace tolvane::publish {

// `served`: the digests of the files of the tree's manifest.
void CheckHistory(const std::filesystem::path& folder, const std::set<std::string>& served,
                  unsigned threads, TreeCheckReport& report);

}  // namespace tolvane::publish
