#pragma once
// A file of the tree that a build signs (the manifest, a revision's chunk list and patch list), put
// in place with its signature: the signature is written beside its own name first and goes in
// before the file, so a server never serves the file without it, and a failed signing leaves the
// previous build's pair as it was. Main thread.

#include <cstdint>
#include <filesystem>
#include <string>

#include "publish/tree/publisher.h"

namespace tolvane::publish {

// Renames `temporary` to `target`, whose name in the tree is `served`, after its signature when
// the options have a key; without one, a signature of an earlier build goes first, for it would
// not match. True when it did; on failure the temporaries are gone. Throws PublishError.
bool PutSignedInPlace(const PublishOptions& options, const std::filesystem::path& temporary,
                      const std::string& served, const std::filesystem::path& target);

// Writes `text` as `name` in `folder` (the chunk folder), as PutSignedInPlace puts it; its size.
// Throws PublishError.
std::uint64_t WriteSignedList(const PublishOptions& options, const std::filesystem::path& folder,
                              const std::string& name, const std::string& text);

}  // namespace tolvane::publish
