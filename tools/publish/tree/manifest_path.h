#pragma once
// How a file of the operator's client folder is named in the manifest: its path relative to the
// folder, in Windows-1251 with backslashes. Paths that the launcher would pass over or misread are
// refused with the reason.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::publish {

struct ManifestPath {
  std::string manifest;  // Windows-1251, "\" between folders: what the manifest line holds
  std::string served;    // the same bytes with "/": the file name in the published tree
};

// `relative` is a path below the client folder with "/" between folders, as the file system
// names it (UTF-8). On refusal, `reason` says why.
std::optional<ManifestPath> ToManifestPath(std::string_view relative, std::string& reason);

// The .bz2 of the file served as `served` in the tree `out`.
std::filesystem::path PublishedPath(const std::filesystem::path& out, const std::string& served);

}  // namespace tolvane::publish
