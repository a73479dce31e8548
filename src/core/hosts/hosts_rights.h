#pragma once
// What a starter of the update run (the launcher, tolvane-sync) gives it for the hosts step that
// needs the administrator's rights: the helper to start with them, and the command that a person
// runs as administrator instead. Main thread, before a run starts.

#include <string>

namespace tolvane {

// The hosts helper (tolvane-hosts) lying beside this program; empty when there is none.
std::string HostsHelperBesideProgram();

// The tolvane-sync a person runs to map the names: the one beside this program, else the one the
// search path finds; empty when there is none.
std::string SyncProgramForHosts();

// The command that maps the current manifest's host names with `program` (a tolvane-sync) in the
// hosts file of `hosts_folder` (empty: the system's) for the game folder `game_folder` (platform
// names), as Windows-1251 text that pastes as it is: on Linux `sudo '.../tolvane-sync'
// --hosts-only --dir '...'`, every name in single quotes; on Windows the same in double quotes,
// for an administrator's command prompt.
std::string HostsCommandText(const std::string& program, const std::string& game_folder,
                             const std::string& hosts_folder = {});

// HostsCommandText with SyncProgramForHosts; empty when there is no such program.
std::string HostsCommandFor(const std::string& game_folder, const std::string& hosts_folder = {});

}  // namespace tolvane
