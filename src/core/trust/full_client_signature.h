#pragma once
// The full client archive's local name, and its check against `<PatchUrl>.minisig` before the
// patch script may unpack it. Any thread; the check downloads the signature.

#include <optional>
#include <string>
#include <vector>

#include "texts/reason.h"
#include "trust/minisign.h"

namespace tolvane {

// The full client archive's name in the game folder, where the launcher and tolvane-sync keep it.
inline constexpr const char* kFullClientTarget = "full_patch.rar";

// Nothing when `archive`, downloaded from `url`, carries a valid signature by one of `keys`;
// otherwise why not.
std::optional<Reason> FullClientSignatureProblem(const std::string& url,
                                                 const std::vector<minisign::PublicKey>& keys,
                                                 const std::string& archive);

}  // namespace tolvane
