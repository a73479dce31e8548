#pragma once
// The full client archive's local name, and its check against `<PatchUrl>.minisig` before the
// patch script may unpack it. Any thread; the check downloads the signature.

#include <string>
#include <vector>

#include "trust/minisign.h"

namespace tolvane {

// The full client archive's name in the game folder, where the launcher and tolvane-sync keep it.
inline constexpr const char* kPatchTarget = "full_patch.rar";

// Empty when `archive`, downloaded from `url`, carries a valid signature by one of `keys`;
// otherwise why not, in Windows-1251.
std::string PatchSignatureProblem(const std::string& url,
                                  const std::vector<minisign::PublicKey>& keys,
                                  const std::string& archive);

}  // namespace tolvane
