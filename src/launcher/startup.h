#pragma once
// The start-up steps of the launcher that need no window: the game folder's own files, the version
// file, the updater's version check against the operator's server, and the hand-over to the
// updater's update script. Main thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "settings/settings_table.h"

namespace tolvane {

// What the current folder lacks of a game folder (_settings.ini, version.txt), in a sentence
// (Windows-1251) that names the files and the folder and says what to do; nothing when both are
// there.
std::optional<std::string> MissingGameFiles();

// The lines of version.txt in the current directory (lines end in CR, LF or CR LF). Throws
// EFOpenError "Cannot open file "%s". %s" when it cannot be read.
std::vector<std::string> ReadVersionLines();

// launcher_texts::kVersionPrefix and the first line (Windows-1251); EListError "List index out of
// bounds (0)" for a file without lines.
std::string VersionLabel(const std::vector<std::string>& lines);

// The lines joined again, each followed by CR LF.
std::string LocalVersionText(const std::vector<std::string>& lines);

// The updater is current when the announced text occurs in the local one; an empty announcement
// never does.
bool UpdaterIsCurrent(const std::string& remote, const std::string& local);

// The version check runs before the window shows, so it gives up far sooner than a transfer: the
// player looks at nothing meanwhile.
inline const platform::HttpTimeouts kVersionCheckTimeouts{std::chrono::seconds(3),
                                                          std::chrono::seconds(4)};

inline constexpr std::size_t kMaxVersionFile = 64 * 1024;

// The body of a GET of `url`, at most kMaxVersionFile bytes. Every failure, an HTTP error status
// included, throws an Exception with the reason; the request has the short time-outs above.
std::string FetchUpdaterVersion(const std::string& url);

// Why the updater's update script (`UpdateBat`) cannot start (Windows-1251), checked without
// starting it.
std::optional<std::string> WhyUpdaterUpdateCannotStart(const SettingsTable& settings);

// Stores the announced version as the only line of version.txt and starts the updater's update
// script in its folder; the caller then closes the main window. When the script does not start,
// version.txt is put back as it was and the reason (Windows-1251) is returned.
std::optional<std::string> StartUpdaterUpdate(const SettingsTable& settings,
                                              const std::string& remote);

}  // namespace tolvane
