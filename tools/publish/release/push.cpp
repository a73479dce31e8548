/*
 * Turns a tree and a destination into rsync or rclone command lines and runs them one after
 * another as child processes. PushTargetOf picks the tool from the destination's prefix, PushSteps
 * builds the commands without running anything, and PushTree checks the tree, then hands each
 * command to Run. The order of the steps carries the guarantee: a step starts only after the one
 * before it exited with 0, and the general prune comes last, once the new manifest is there.
 */
#include "publish/release/push.h"

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/path.h"
#include "publish/release/tree_check.h"
#include "publish/tree/publisher.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kRclonePrefix = "rclone:";

// What only the operator's machine needs: the build's memory of its files, and a file being
// written.
const std::vector<std::string> kLocalOnly = {"/.tolvane-publish.state", "*.tmp"};
// The leading slash ties a pattern to the top of the tree, so a file of the same name in a deeper
// folder still goes as content.
const std::vector<std::string> kManifest = {"/files.lst.bz2", "/files.lst.bz2.minisig"};
const std::vector<std::string> kLists = {"/chunks/*.lst", "/chunks/*.lst.minisig",
                                         "/chunks/*.patches", "/chunks/*.patches.minisig"};

// A filter of the tool: `exclude` or include the pattern.
std::string Rule(PushTool tool, bool exclude, const std::string& pattern) {
  if (tool == PushTool::kRclone)
    return std::string("--filter=") + (exclude ? "- " : "+ ") + pattern;
  return std::string(exclude ? "--exclude=" : "--include=") + pattern;
}

// Both tools take the first filter that matches a file, so the order in which rules are added
// decides: a local-only file stays out because its rule comes before any include.
void Add(std::vector<std::string>& command, PushTool tool, bool exclude,
         const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) command.push_back(Rule(tool, exclude, pattern));
}

// The command of a step: the tool copying (or, with `mirror`, also deleting) the files the
// filters pass, compared by content where `by_content`.
struct StepKind {
  // Deletes at the destination what the source lacks; files that a filter excludes are left alone
  // there.
  bool mirror = false;
  // Without it the tools compare size and time, which would pass over a file rewritten with the
  // same length and time.
  bool by_content = false;
};

std::vector<std::string> Command(const fs::path& tree, const PushTarget& target, bool dry_run,
                                 StepKind kind) {
  if (target.tool == PushTool::kRclone) {
    std::vector<std::string> command = {"rclone", kind.mirror ? "sync" : "copy",
                                        platform::ToPlatformName(tree), target.destination};
    if (kind.by_content) command.push_back("--checksum");
    if (dry_run) command.push_back("--dry-run");
    return command;
  }
  std::vector<std::string> command = {"rsync", "--recursive", "--links", "--times"};
  if (kind.by_content) command.push_back("--checksum");
  if (kind.mirror) command.push_back("--delete");
  // rsync holds the updated files aside and renames them into place at the end of the transfer,
  // which shortens the time when a folder is half new.
  command.push_back("--delay-updates");
  if (dry_run) command.insert(command.end(), {"--dry-run", "--itemize-changes"});
  return command;
}

// The source and destination close an rsync command: the folder's content into the folder.
void Close(std::vector<std::string>& command, const fs::path& tree, const PushTarget& target) {
  if (target.tool == PushTool::kRclone) return;
  // The slash after the source makes rsync send what is in the folder; without it the folder
  // itself would appear inside the destination.
  command.push_back(platform::ToPlatformName(tree) + "/");
  command.push_back(target.destination.ends_with("/") ? target.destination
                                                      : target.destination + "/");
}

// Runs the command, found on the search path; its exit code, or -1 when it could not start.
int Run(const std::vector<std::string>& command, std::string& why) {
#ifdef _WIN32
  // Windows hands a program one command line: a word with blanks ("--filter=- *.tmp") is quoted.
  std::vector<std::string> words;
  for (const std::string& word : command) words.push_back("\"" + word + "\"");
#else
  const std::vector<std::string>& words = command;
#endif
  std::vector<char*> argv;
  // The pointers borrow from `words`, which must stay unchanged until the tool has started.
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
#ifdef _WIN32
  // _P_WAIT blocks until the tool ends and returns its exit code; the search uses the unquoted
  // name, the command line the quoted words.
  const std::intptr_t status = _spawnvp(_P_WAIT, command.front().c_str(), argv.data());
  if (status == -1) why = std::strerror(errno);
  return static_cast<int>(status);
#else
  pid_t child = 0;
  if (const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ)) {
    why = std::strerror(error);
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal to this process can interrupt the wait while the tool still runs, so EINTR waits
    // again.
    if (errno != EINTR) {
      why = std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  why = "ended by signal " + std::to_string(WTERMSIG(status));
  return -1;
#endif
}

}  // namespace

PushTarget PushTargetOf(const std::string& destination) {
  // rclone:box:site gives rclone the destination box:site, while host:/srv/site goes to rsync
  // whole.
  if (destination.starts_with(kRclonePrefix)) {
    return {PushTool::kRclone, destination.substr(kRclonePrefix.size())};
  }
  return {PushTool::kRsync, destination};
}

std::vector<PushStep> PushSteps(const fs::path& tree, const PushTarget& target, bool dry_run) {
  const PushTool tool = target.tool;
  std::vector<PushStep> steps;
  const auto step = [&](std::string what, StepKind kind, bool exclude,
                        const std::vector<std::string>& patterns) {
    std::vector<std::string> command = Command(tree, target, dry_run, kind);
    Add(command, tool, true, kLocalOnly);
    Add(command, tool, exclude, patterns);
    // An include alone limits nothing, as a file that no rule matches is sent; this closing rule
    // shuts out the rest.
    if (!exclude) command.push_back(Rule(tool, true, tool == PushTool::kRclone ? "**" : "*"));
    Close(command, tree, target);
    steps.push_back({std::move(what), std::move(command)});
  };
  // What later steps carry is held back here, so the destination has the new content before a list
  // or manifest that names it.
  std::vector<std::string> not_content = kManifest;
  not_content.insert(not_content.end(), kLists.begin(), kLists.end());
  step("content", {}, true, not_content);
  // rsync looks into a folder only when a rule lets it in.
  std::vector<std::string> lists = kLists;
  if (tool == PushTool::kRsync) lists.insert(lists.begin(), "/chunks/");
  step("lists", {.by_content = true}, false, lists);
  // Mirrored: a tree built unsigned leaves no signature of an earlier build beside its manifest.
  step("manifest signature", {.mirror = true, .by_content = true}, false,
       {"/files.lst.bz2.minisig"});
  step("manifest", {.by_content = true}, false, {"/files.lst.bz2"});
  std::vector<std::string> prune = Command(tree, target, dry_run, {.mirror = true});
  // Together these forbid creating and updating, which leaves rsync only the deletions of
  // --delete; rclone gets a plain sync.
  if (tool == PushTool::kRsync) prune.insert(prune.end(), {"--existing", "--ignore-existing"});
  Add(prune, tool, true, kLocalOnly);
  Close(prune, tree, target);
  steps.push_back({"prune", std::move(prune)});
  return steps;
}

void PushTree(const fs::path& tree, const PushTarget& target, bool dry_run,
              const std::function<void(const PushStep&)>& before,
              const std::function<void(const PushStep&)>& after) {
  const TreeCheckReport check = CheckTree(tree, {});
  if (!check.faults.empty()) {
    std::string faults = "the tree does not hold, so it is not pushed:";
    for (const std::string& fault : check.faults) faults += "\n" + fault;
    throw PublishError(faults);
  }
  for (const PushStep& step : PushSteps(tree, target, dry_run)) {
    if (before) before(step);
    std::string why;
    const int status = Run(step.command, why);
    if (status != 0) {
      // The prune is the one step after the manifest's own, so its failure alone means that the
      // new manifest has arrived.
      const bool manifest_sent = step.what == "prune";
      throw PublishError(
          "push stopped at its " + step.what + " step: " + step.command.front() +
          (status < 0 ? " did not run: " + why : " exited with " + std::to_string(status)) +
          (manifest_sent ? "; the new manifest is in place, run push again to prune"
                         : "; the destination serves its earlier manifest, run push again"));
    }
    if (after) after(step);
  }
}

}  // namespace tolvane::publish
