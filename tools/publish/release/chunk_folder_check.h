#pragma once
// The chunk folder's part of a tree's check: the revision's chunk list names an index for every
// large file of the manifest, every kept list reads and is signed when keys are given, every
// index it names lies as named and its chunks, from their packs, make its content; every patch
// a patch list names lies as named and makes its new content (from the earlier content's chunks
// when an index of it is kept). Main thread; decodes on `threads` threads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "publish/release/tree_check.h"

namespace tolvane::publish {

// A file of the manifest: its name (UTF-8, "/"), MD5, and size when its .bz2 decoded to that MD5.
struct CheckedFile {
  std::string name;
  std::string md5;
  std::optional<std::uint64_t> size = std::nullopt;
};

// The lists of the chunk folder whose names end in `ending` (".lst", ".patches"), by the revision
// their name spells as the publisher spells it.
std::map<std::int32_t, std::string> RevisionListNames(const std::filesystem::path& folder,
                                                      std::string_view ending);

void CheckChunkFolder(const std::filesystem::path& folder, std::int32_t revision,
                      const std::vector<CheckedFile>& files,
                      const std::optional<std::vector<minisign::PublicKey>>& keys, unsigned threads,
                      TreeCheckReport& report);

}  // namespace tolvane::publish
