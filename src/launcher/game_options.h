#pragma once
// The game's own options in system\option.ini and the updater's backup switch, as the options
// dialog shows them: read once when the dialog is made, written back when it applies them.
// Main thread only.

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

// Sets the controls from the file and the backup setting. Throws EConvertError "'%s' is not a
// valid boolean value" for a switch that is no Boolean; the controls set before it keep their
// new values, the later ones stay as they were.
void LoadGameOptions(GameOptions& options, const SettingsTable& settings);

// The dialog's apply: when the option file exists, writes the controls into it in order and the
// backup switch into the table and `_settings.ini`; nothing at all when it does not. Throws
// EIniFileException "Unable to write to %s" at the first refused write.
void ApplyGameOptions(const GameOptions& options, SettingsTable& settings);

}  // namespace tolvane
