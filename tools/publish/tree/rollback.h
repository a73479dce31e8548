#pragma once
// Publishes the content of an earlier revision of a tree again, as a new revision above the
// tree's, so that players who took a bad revision go back to the good one (a player that trusts a
// key takes no revision below the one it has). The revision's kept manifest names its files; each
// comes from the tree's own .bz2 of that content, else from the kept .bz2 of a small file, else
// from a large file's index and packs, into a work folder beside the tree, checked against its
// MD5 as it is written. The ordinary build then publishes that folder with the revision's self
// entry, hosts and critical files. Nothing is written before every content is found; the work
// folder goes on every way out. Main thread; decodes on the build's threads.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "publish/tree/publisher.h"

namespace tolvane::publish {

struct RollbackOptions {
  std::filesystem::path tree = {};
  std::int32_t to = 0;  // the kept revision whose content comes back
  // Its revision (0: the one after the tree's; never at or below it), signing, kept revisions and
  // threads; the client, the tree, the critical files, the self entry and the hosts are set by
  // the rollback.
  PublishOptions build = {};
};

struct RollbackReport {
  std::int32_t to = 0;
  PublishReport build;
};

// Throws PublishError with every reason, one a line, naming the file each concerns.
RollbackReport RollBack(const RollbackOptions& options, const ProgressCall& progress = {});

}  // namespace tolvane::publish
