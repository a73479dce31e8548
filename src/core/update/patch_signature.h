#pragma once
// The check of a downloaded full client archive against `<PatchUrl>.minisig` before the patch
// script may unpack it. Any thread; it downloads the signature.

#include <string>
#include <vector>

#include "update/minisign.h"

namespace tolvane {

// Empty when `archive`, downloaded from `url`, carries a valid signature by one of `keys`;
// otherwise why not, in Windows-1251.
std::string PatchSignatureProblem(const std::string& url,
                                  const std::vector<minisign::PublicKey>& keys,
                                  const std::string& archive);

}  // namespace tolvane
