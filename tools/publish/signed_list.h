#pragma once
// A revision's list in the chunk folder (its chunk list, its patch list) as the build writes it:
// the signature goes in before the list, so a server never serves the list without it; both are
// written beside their names first, so a failed signing leaves the previous build's pair as it
// was. Main thread.

#include <cstdint>
#include <filesystem>
#include <string>

#include "publish/publisher.h"

namespace tolvane::publish {

// Writes `text` as `name` in `folder`, signed when the options have a key; its size. Throws
// PublishError.
std::uint64_t WriteSignedList(const PublishOptions& options, const std::filesystem::path& folder,
                              const std::string& name, const std::string& text);

}  // namespace tolvane::publish
