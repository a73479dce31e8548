#pragma once
// Whether a signed file of a tree (the manifest, a revision's chunk or patch list) is as the
// launcher takes it: its .minisig beside it, by a trusted key, over its bytes as they are now,
// of its revision and not expired. Main thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "trust/minisign.h"

namespace tolvane::publish {

// Appends to `faults` what does not hold for `file`, named `served` in the tree; true when the
// signature holds.
bool CheckSignatureOf(const std::filesystem::path& file, const std::string& served,
                      std::int32_t revision, const std::vector<minisign::PublicKey>& keys,
                      std::vector<std::string>& faults);

}  // namespace tolvane::publish
