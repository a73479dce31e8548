#pragma once
// What the manifest that a tree serves says, read before a build replaces it: its revision, so
// that the build can tell what a player of that revision downloads and never goes below it, and
// its normal files, which a build of the same revision may not change; or a whole manifest, as a
// rollback and the tree's check read a kept one. Main thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "manifest/manifest.h"

namespace tolvane::publish {

// From the head of `out`/files.lst.bz2; nothing when there is none or its settings do not read.
std::optional<std::int32_t> PublishedRevision(const std::filesystem::path& out);

// The files_normal section of `out`/files.lst.bz2: each path as the manifest writes it
// (Windows-1251, "\" between folders) with its digest; empty when there is no manifest. Throws
// PublishError when the manifest does not decode.
std::map<std::string, std::string> PublishedNormalFiles(const std::filesystem::path& out);

// Everything the .bz2 manifest `compressed` says. Throws PublishError naming the file when it does
// not decode, has no revision or a line of a files or hosts section names nothing.
manifest::ManifestContent ReadPublishedManifest(const std::filesystem::path& compressed);

// Its files: the self entry, then the critical and the normal ones.
std::vector<manifest::FileEntry> FilesOf(const manifest::ManifestContent& content);

}  // namespace tolvane::publish
