#pragma once
// Starting a game client from the chooser: the client named by a setting, in its own folder.

#include "settings/settings_table.h"

namespace tolvane {

// Starts `SettingsTable[setting]` (siRunCustom or siRunCustom2) below BaseDir in its own folder;
// EInOutError when that folder cannot be made current (nothing starts then).
void LaunchClient(const SettingsTable& settings, int setting);

}  // namespace tolvane
