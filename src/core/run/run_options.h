#pragma once
// What an update run starts with: read once from `_settings.ini`, with what the front end that
// starts it adds. Built on the main thread before the run; the run only reads it.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bzip2/extraction.h"
#include "log/run_log.h"
#include "settings/settings_table.h"
#include "trust/minisign.h"
#include "trust/trusted_comment.h"

namespace tolvane {

struct RunOptions {
  std::string updates_url = {};  // `UpdatesUrl`: the published tree
  // Further servers of the same tree (`UpdatesMirrors`), asked in turn for a file that
  // `updates_url` failed to give after its tries; what they send is checked as any download is.
  std::vector<std::string> mirrors = {};
  bool full_check = false;       // scan the normal files whatever the revision
  bool create_backup = false;    // `CreateBackup` 1: replaced files go to backup/ first
  std::int32_t at_revision = 0;  // `AtRevision`: the revision the folder reached
  // true: a new copy of the updater replaces the running launcher through the replacement script,
  // which ends this process; false (tolvane-sync): it is installed like any other file, and
  // nothing is started or ended.
  bool self_by_script = true;
  // The folder of the hosts file; nothing: the system's own. Tests point it elsewhere.
  std::optional<std::string> hosts_folder = {};
  // The command that maps the host names with the rights this run lacked, for the reason shown
  // when the hosts file could not be written (empty: none is offered).
  std::string hosts_command = {};
  // The small hosts helper (tolvane-hosts) that the run starts with the administrator's rights when
  // it may not write the hosts file itself; empty: it asks for no rights. Never used with a
  // hosts_folder of the tests' own.
  std::string hosts_helper = {};
  // Only the hosts step of the manifest: no file is checked and no revision stored.
  bool hosts_only = false;
  // The free space every download and extraction leaves on the game's disk: a file that would
  // take it fails its line instead, so that a damaged or hostile .bz2 never fills the disk (on a
  // disk already below it, a run takes at most a small allowance; see DiskFloor). Tests lower it.
  std::uint64_t disk_reserve = kDefaultDiskReserve;
  // The threads of the install: files extracted and checked ahead of their turn, and the decoding
  // of one large .bz2. 0: one per core; 1: one file at a time, on one thread.
  int jobs = 0;
  // The keys whose minisign signature a manifest must carry; empty: manifests are not signed.
  // With keys, an unsigned, wrongly signed, expired or older manifest changes nothing.
  std::vector<minisign::PublicKey> trusted_keys = {};
  // The deployment this launcher follows; with trusted keys, a manifest is used only when its
  // signature names the same channel (one that names none counts as live's).
  std::string channel = std::string(minisign::kLiveChannel);
  // A large file the player has an older or damaged copy of comes by its changed parts when the
  // server publishes them; false: every file comes whole (tolvane-sync --no-delta).
  bool delta = true;
  // Set from any thread (a signal handler too) to end the run at its next step, as a failure
  // (reasons::Stopped) that ends it early: the work files of the files not installed are removed
  // and the log's block is ended. Nothing: the run is never stopped.
  const std::atomic<bool>* stop = nullptr;
  // Where the run writes its block of the log; nothing: no log (the tests' runs).
  std::optional<RunLog> log = {};
};

// The start values of a run in the current folder: `choices` (what the front end sets: full check,
// self by script, hosts only, hosts folder, jobs, trusted keys) with the settings' server,
// mirrors, backup switch and revision, the user's log, and the hosts helper beside this program
// with the command a person runs instead.
RunOptions RunOptionsFrom(const SettingsTable& settings, RunOptions choices);

}  // namespace tolvane
