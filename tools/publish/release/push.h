#pragma once
// Putting a published tree on a web server's folder, a mirror or a bucket with Debian's rsync or
// rclone, in the order that never lets a player read a manifest naming what is not there yet:
// the content (every .bz2, packs, indexes, patches), then the chunk and patch lists with their
// signatures, then the manifest's signature (or its removal, for an unsigned tree) and the
// manifest, and only then the prune of what the tree no longer has. The tree is checked first
// and refused when it does not hold. Main thread; each step waits for its tool.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tolvane::publish {

enum class PushTool { kRsync, kRclone };

// Where to: "rclone:REMOTE:PATH" (or "rclone:/a/folder") for rclone; anything else (a folder,
// [USER@]HOST:PATH, rsync://HOST/MODULE/PATH) is rsync's.
struct PushTarget {
  PushTool tool = PushTool::kRsync;
  std::string destination;  // as the tool takes it
};
PushTarget PushTargetOf(const std::string& destination);

struct PushStep {
  std::string what;  // for the operator: "content", "lists", ...
  std::vector<std::string> command;
};

// The steps in their order; `dry_run` has each tool say what it would do, changing nothing.
std::vector<PushStep> PushSteps(const std::filesystem::path& tree, const PushTarget& target,
                                bool dry_run);

// Checks the tree, then runs the steps in order, `before` called ahead of each and `after` once it
// ended well. Throws PublishError naming the tree's faults, or the step that failed and how.
void PushTree(const std::filesystem::path& tree, const PushTarget& target, bool dry_run,
              const std::function<void(const PushStep&)>& before = {},
              const std::function<void(const PushStep&)>& after = {});

}  // namespace tolvane::publish
