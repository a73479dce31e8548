#pragma once
// The hosts file on disk: which file it is, and its rewrite. Used by the worker and by the small
// elevated helper, so that both apply exactly the same merge. Any thread.

#include <functional>
#include <string>
#include <vector>

namespace tolvane {

// The hosts file of `folder`: hosts.msn where there is one, else hosts.
std::string HostsFileIn(const std::string& folder);

// Merges `entries` into the file at `path` (MergeHostsEntries); false when nothing had to change.
// The new text is written beside the file and renamed over it with the file's own permissions and
// owner; `before_rename` runs in between. Throws EHostsEntryError for a bad entry and the stream
// errors for a file that cannot be read, both before anything is written, and EInOutError with the
// system's code when the file cannot be written.
bool RewriteHostsFile(const std::string& path, const std::vector<std::string>& entries,
                      const std::function<void()>& before_rename = {});

}  // namespace tolvane
