#pragma once
// Starting a game client from the chooser: the client named by a setting, in its own folder.
// Main thread.

#include <optional>
#include <string>

#include "settings/settings_table.h"

namespace tolvane {

// Starts `SettingsTable[setting]` (siRunCustom or siRunCustom2) below BaseDir in its own folder.
// When it cannot start (missing, not a program, no wine for it, its folder not entered), nothing
// starts, the current directory stays, and the player's sentence (Windows-1251) is returned.
std::optional<std::string> LaunchClient(const SettingsTable& settings, int setting);

}  // namespace tolvane
