#pragma once
// Signing a published tree again without building it: when an expiry runs out, a key is changed
// or a channel is named anew. The tree is checked first and refused with its faults when it does
// not hold, for a signature is the operator's word for what it signs. The lists' signatures go
// before the manifest's, each in one rename, so a player reads either the old signature or the
// new one beside unchanged files. Main thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "trust/minisign.h"

namespace tolvane::publish {

struct SignAgainOptions {
  std::filesystem::path tree = {};
  minisign::SecretKey key = {};
  std::int64_t expires_after_days = 0;  // 0: the new signatures do not expire
  std::string channel = {};             // empty: the one the manifest's signature names, or live
  unsigned threads = 0;                 // for the check; 0: one per core
};

struct SignAgainReport {
  std::int32_t revision = 0;
  std::string channel;
  std::vector<std::string> signed_files;  // by their names in the tree, the manifest last
};

// Throws PublishError naming every fault of the tree, or what could not be written.
SignAgainReport SignTreeAgain(const SignAgainOptions& options);

}  // namespace tolvane::publish
