#pragma once
// Turns a game client folder into the tree the launcher reads: `files.lst.bz2` and a `.bz2` of
// every file, and the chunk folder by which players fetch only the changed parts of large files.
// Compresses on all cores, reuses the `.bz2` of files whose content is unchanged since the last
// build, and renames the manifest into place last, so a server never serves a half-written tree.
// A tree that would fail players is refused before anything is written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "publish/signing/signing.h"

namespace tolvane::publish {

// Every field has its default, so that a caller names only what it sets.
struct PublishOptions {
  std::filesystem::path client = {};
  std::filesystem::path out = {};
  // 0: the one after the tree's; never below it, and the tree's own only while its normal files
  // stay as they are.
  std::int32_t revision = 0;
  std::vector<std::string> critical = {};  // patterns of the paths checked on every start
  // Paths (UTF-8, "/" between folders) checked on every start as they are written, with no
  // pattern read in them: a rollback's, which a file's "*" or "?" must not widen.
  std::vector<std::string> critical_paths = {};
  std::string self = {};  // the updater's own file name in the client root, if any
  std::vector<std::pair<std::string, std::string>> hosts = {};  // address, host name
  unsigned threads = 0;                                         // 0: one per core
  // The key that signs the manifest (files.lst.bz2.minisig); nothing: the tree is not signed.
  std::optional<SecretKey> signing_key = {};
  std::int64_t expires_after_days = 0;  // 0: the signature does not expire
  std::string channel = {};             // named in the signature (launchers built for one check it)
  // The revisions whose chunk lists stay in the tree, this one included; what only older ones
  // name is removed.
  std::size_t keep_revisions = 10;
  // Every file is read for its digest; otherwise one whose size, times and identity are as the
  // last build found them is taken for unchanged unread.
  bool checksum = false;
  // Every check and comparison of a build, and the report of what it would publish; nothing is
  // written, not even the folder of a first build.
  bool dry_run = false;
};

// The steps of a build, in their order.
enum class BuildPhase {
  kReading,      // files read to compare their digests with the last build's
  kCompressing,  // the .bz2 of every file that changed
  kChunks,       // large files read and cut into chunks
  kPacking,      // the chunks no kept revision holds compressed into the pack, then the indexes
  kChecking,     // each new index read back against its file
  kPatches,      // patches from the previous revision's content, each checked by applying it
  kManifest,     // the manifest, the build's memory, and what the tree no longer needs removed
};

// Where a phase is. Its totals are known as it starts and stay, so that a share of them never goes
// back.
struct PublishProgress {
  BuildPhase phase = BuildPhase::kReading;
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};
// Called on the build's thread: once as each phase starts (nothing done), now and then while it
// runs, and once as it ends (all done).
using ProgressCall = std::function<void(const PublishProgress&)>;

// The delta updates of large files in this build.
struct DeltaReport {
  // The revision the tree served before this build; nothing on a first build.
  std::optional<std::int32_t> previous_revision;
  // What a player of that revision downloads: the .bz2 of every file changed or new, and what its
  // launcher fetches with delta updates (the lists it reads included), which is more only by the
  // lists when no part pays.
  std::uint64_t whole_download_bytes = 0;
  std::uint64_t delta_download_bytes = 0;
  std::size_t by_parts = 0;     // changed files that such a player fetches by their parts
  std::size_t large_files = 0;  // named in the revision's chunk list
  std::size_t new_indexes = 0;  // the others kept the index of an earlier build
  // What this build added to the chunk folder.
  std::uint64_t new_pack_bytes = 0;  // 0: no chunk was new
  std::uint64_t new_index_bytes = 0;
  std::uint64_t list_bytes = 0;
  std::size_t patches = 0;  // from the previous revision's content, in the patch list
  std::uint64_t new_patch_bytes = 0;
  std::uint64_t patch_list_bytes = 0;
  // The revision's kept manifest and the .bz2 of the small files it replaced or removed, kept for
  // rollbacks.
  std::uint64_t history_bytes = 0;
  std::vector<std::string> notes;  // what the operator should know, one line each
  std::uint64_t ChunkFolderGrowth() const {
    return new_pack_bytes + new_index_bytes + list_bytes + new_patch_bytes + patch_list_bytes +
           history_bytes;
  }
};

// A file that this build adds, changes or removes, as the operator reads it.
struct FileChange {
  std::string name;        // UTF-8, "/" between folders
  std::uint64_t size = 0;  // of its content now; of the content removed for a removed file
};

struct PublishReport {
  std::int32_t revision = 0;
  bool same_revision = false;  // the tree's revision again
  std::size_t files = 0;
  std::size_t compressed = 0;          // files compressed in this build
  std::uint64_t compressed_bytes = 0;  // their bytes before compression
  std::size_t reused = 0;              // files whose .bz2 of an earlier build was kept
  std::size_t compared = 0;            // files read to compare their digests with the last build's
  std::vector<std::string> warnings;   // what the operator should know of the tree, one line each
  // Against what the tree listed before, each largest first.
  std::vector<FileChange> added;
  std::vector<FileChange> changed;
  std::vector<FileChange> removed;
  std::uint64_t original_bytes = 0;
  std::uint64_t published_bytes = 0;  // of the files not compressed, on a dry run
  DeltaReport delta;                  // nothing on a dry run
  bool dry_run = false;
};

// An input the launcher could not use, named with the file it concerns; one line for each when
// there are several.
class PublishError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

PublishReport BuildTree(const PublishOptions& options, const ProgressCall& progress = {});

}  // namespace tolvane::publish
