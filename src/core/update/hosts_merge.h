#pragma once
// The rules by which the manifest's host names enter the hosts file, as text in and text out.
// Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The hosts file's new text after merging `entries` ("address|host", earlier fields ignored):
// every line is trimmed; a live line that names the host without the entry's address is commented
// out; hosts not yet mapped to their address are added in a marked block at the end; lines end in
// CR LF. Nothing when every entry is already mapped. EListError for an entry with too few fields.
std::optional<std::string> MergeHostsEntries(std::string_view hosts_text,
                                             const std::vector<std::string>& entries);

}  // namespace tolvane
