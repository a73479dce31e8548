#pragma once
// What the manifest that a tree serves says, read before a build replaces it: its revision, so
// that the build can tell what a player of that revision downloads and never goes below it, and
// its normal files, which a build of the same revision may not change. Main thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tolvane::publish {

// From the head of `out`/files.lst.bz2; nothing when there is none or its settings do not read.
std::optional<std::int32_t> PublishedRevision(const std::filesystem::path& out);

// The files_normal section of `out`/files.lst.bz2: each path as the manifest writes it
// (Windows-1251, "\" between folders) with its digest; empty when there is no manifest. Throws
// PublishError when the manifest does not decode.
std::map<std::string, std::string> PublishedNormalFiles(const std::filesystem::path& out);

}  // namespace tolvane::publish
