#pragma once
// What a build checks before it writes anything, so that a tree that would fail players is never
// published: the folders, the launcher's own file, the host entries (by the launcher's own rules)
// and the revision, which never goes below the tree's; the same revision again only for a tree
// whose normal files are as they were, as players check those only when the revision moves.
// Main thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "publish/tree/client_files.h"
#include "publish/tree/publisher.h"

namespace tolvane::publish {

// Throws PublishError at once for a client folder that is not there; adds a line to `faults` for
// every other fault of the options.
void CheckOptions(const PublishOptions& options, std::vector<std::string>& faults);

// Throws PublishError with every line of `faults`, one a line, when there is any.
void RefuseFaults(const std::vector<std::string>& faults);

// The revision to publish: `requested`, or with 0 the one after the tree's (1 for a new tree).
// Throws PublishError for one below the tree's `published` revision.
std::int32_t RevisionToPublish(std::int32_t requested, std::optional<std::int32_t> published);

// Throws PublishError naming the normal files that differ from the tree's `published` ones (a
// path and its digest, in the manifest's spelling): added, changed or gone.
void CheckSameRevision(std::int32_t revision, const std::vector<ClientFile>& files,
                       const std::map<std::string, std::string>& published);

// A line for each critical pattern that matches no file.
std::vector<std::string> UnmatchedPatterns(const PublishOptions& options,
                                           const std::vector<ClientFile>& files);

}  // namespace tolvane::publish
