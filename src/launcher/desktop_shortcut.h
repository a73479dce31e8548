#pragma once
// The desktop shortcut of the launcher's first start: made until one was made, then marked in
// `_settings.ini` (Installed=1) so that a player's own removal of it stands. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_table.h"

namespace tolvane {

// The launcher's icon (src/gui/share/tolvane-updater.svg), built in.
extern const std::string_view kLauncherIconSvg;

// While Installed is "0" and LinkName names a shortcut: puts it on the desktop and then stores
// Installed=1. What failed is returned for the log (UTF-8): no shortcut made (Installed stays, so
// the next start tries again), or the mark not stored.
std::optional<std::string> MakeDesktopShortcutOnce(SettingsTable& settings);

}  // namespace tolvane
