#pragma once
// The revision of the manifest that a tree serves, read before a build replaces it, so that the
// build can tell what a player of that revision downloads. Main thread.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tolvane::publish {

// From the head of `out`/files.lst.bz2; nothing when there is none or its settings do not read.
std::optional<std::int32_t> PublishedRevision(const std::filesystem::path& out);

}  // namespace tolvane::publish
