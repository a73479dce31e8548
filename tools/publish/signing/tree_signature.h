#pragma once
// The minisign signature over a file of a signed tree (the manifest, a revision's chunk list), with
// the trusted comment that the launcher checks beside it. Main thread.

#include <filesystem>
#include <string>

#include "publish/tree/publisher.h"

namespace tolvane::publish {

// Writes `signature` over the bytes of `file` as they are now, signed with the options' key;
// `served` is the file's name in the tree as the comment names it. Throws PublishError.
void SignTreeFile(const PublishOptions& options, const std::filesystem::path& file,
                  const std::string& served, const std::filesystem::path& signature);

}  // namespace tolvane::publish
