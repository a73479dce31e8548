#pragma once
// What a tree keeps of its kept revisions so that a rollback can publish one of them again: each
// revision's manifest as published, `chunks/N.files.lst.bz2`, and the .bz2 of every small file a
// build replaced or removed, `chunks/<md5>.bz2` (large files' contents stay in their indexes and
// packs). Kept as long as the revision's chunk list is; a content the tree serves again at a path
// of its own is not kept twice. Main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tolvane::publish {

// "N.files.lst.bz2", and the revision such a name spells as the publisher spells it.
std::string KeptManifestName(std::int32_t revision);
std::optional<std::int32_t> KeptManifestRevision(std::string_view name);
// "<md5>.bz2" with 32 lowercase digits, and the MD5 such a name spells.
std::string KeptContentName(const std::string& md5);
std::optional<std::string> KeptContentMd5(std::string_view name);

// Run before the build writes its first .bz2: the .bz2 of every small file of the manifest the
// tree serves whose path is not in `unchanged` (served paths, each keeping its .bz2) is kept in
// the chunk folder, linked where the file system allows, else copied; the tree's manifest still
// serves each until the new one is in place. A tree without a manifest that reads keeps nothing.
// Returns the bytes of the contents kept anew. Throws PublishError naming the file and the system's
// reason.
std::uint64_t KeepReplacedContents(const std::filesystem::path& out,
                                   const std::set<std::string>& unchanged);

// Keeps `compressed`, the manifest of `revision` about to go in place, as its kept manifest; its
// bytes. Throws PublishError naming the file and the system's reason.
std::uint64_t KeepManifest(const std::filesystem::path& out, std::int32_t revision,
                           const std::filesystem::path& compressed);

// After the build's chunk folder prune: the kept manifests of revisions whose lists went, then the
// kept contents that no kept manifest names or that the tree's manifest serves. A folder that does
// not list to its end, or a manifest that does not read, removes nothing.
void PruneHistory(const std::filesystem::path& out, std::int32_t revision, std::size_t keep);

}  // namespace tolvane::publish
