#pragma once
// The check of a published tree as players will find it, without building anything: every file's
// .bz2 decodes to the digest and size its manifest line names, the signatures hold for the keys
// the launchers are built with, the chunk folder's lists, indexes, packs and patches give the
// contents they name, and what the tree keeps for rollbacks is there. Every fault is named with its
// file and what is wrong, so that one run lists all that a repair has to touch. Main thread;
// decodes on `threads` threads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "trust/minisign.h"

namespace tolvane::publish {

struct TreeCheckOptions {
  // The keys the launchers trust; nothing: the signatures are not checked (and it is said).
  std::optional<std::vector<minisign::PublicKey>> keys = {};
  unsigned threads = 0;  // 0: one per core
};

struct TreeCheckReport {
  std::int32_t revision = 0;  // the manifest's; 0 when it does not read
  std::size_t files = 0;      // named by the manifest
  std::size_t lists = 0;      // chunk and patch lists
  std::size_t indexes = 0;
  std::size_t patches = 0;
  std::size_t signatures = 0;       // checked and sound
  std::vector<std::string> faults;  // one line each: the file, then what is wrong
  // What costs only room (files of the chunk folder that nothing names), as the faults are said.
  std::vector<std::string> warnings;
};

TreeCheckReport CheckTree(const std::filesystem::path& tree, const TreeCheckOptions& options);

}  // namespace tolvane::publish
