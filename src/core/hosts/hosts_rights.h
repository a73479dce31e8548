#pragma once
// What a starter of the update run (the launcher, tolvane-sync) gives it for the hosts step that
// needs the administrator's rights: the helper to start with them, and the command that a person
// runs as administrator instead. Main thread, before a run starts.

#include <string>

namespace tolvane {

// The hosts helper (tolvane-hosts) lying beside this program; empty when there is none.
std::string HostsHelperBesideProgram();

// The command that maps the current manifest's host names in the hosts file of `hosts_folder`
// (empty: the system's) for the game folder `game_folder` (platform names), as Windows-1251 text:
// on Linux `sudo '.../tolvane-sync' --hosts-only --dir '...'`, on Windows the same for an
// administrator's command prompt.
std::string HostsCommandFor(const std::string& game_folder, const std::string& hosts_folder = {});

}  // namespace tolvane
