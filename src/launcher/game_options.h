#pragma once
// The game's own options in system\option.ini and the updater's backup switch, as the options
// dialog shows them: read once when the dialog is made, written back when it applies them.
// Main thread only.

#include <optional>
#include <string>

#include "settings/settings_table.h"

namespace tolvane {

// The dialog's controls; -1 is a list with no item selected.
struct GameOptions {
  int resolution = -1;       // 640x480, 800x600, 1024x768, 1280x960, 1280x1024
  int color_depth = -1;      // 32 Bit, 16 Bit
  int refresh_rate = -1;     // 60, 75, 85, 100 hz
  int loot = -1;             // the PartyLooting index
  bool low_details = false;  // IsKeepMinFrameRate
  bool full_screen = false;  // StartupFullScreen
  bool backup = false;       // CreateBackup in _settings.ini
};

// The game's option file below the current directory.
std::string GameOptionsPath();

// Sets the controls from the file and the backup setting; without the file (the game has not run
// yet) the lists show the game's defaults. Throws EConvertError "'%s' is not a
// valid boolean value" for a switch that is no Boolean; the controls set before it keep their new
// values, the later ones stay as they were.
void LoadGameOptions(GameOptions& options, const SettingsTable& settings);

// The dialog's apply: writes the controls into the option file in one step (made, its folder too,
// when the game has not made it yet; every other line of the game's file kept), then the backup
// switch into the table and `_settings.ini`. When the option file cannot be written, nothing is
// changed and the sentence (Windows-1251) that names the file and the cause is returned. Throws
// EIniFileException "Unable to write to %s" when `_settings.ini` refuses the backup switch.
std::optional<std::string> ApplyGameOptions(const GameOptions& options, SettingsTable& settings);

}  // namespace tolvane
