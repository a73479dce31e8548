#pragma once
// The launcher's configuration: `_settings.ini` in the game folder, section `main`, read once at
// start into an ordered table that every window reads by index. Main thread only.

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

enum SettingIndex : int {
  siBaseDir = 0,
  siNewsUrl,
  siUpdatesUrl,
  siLinkName,
  siInstalled,
  siCreateBackup,
  siAtRevision,
  siRunCustom,
  siRunCustom2,
  siUpdateBat,
  siPatchBat,
  siPatchUrl,
};

inline constexpr std::string_view kSettingsFileName = "_settings.ini";
inline constexpr std::string_view kSettingsSection = "main";

class SettingsTable {
 public:
  // Throws EListError "List index out of bounds (%d)" past the end.
  const std::string& operator[](int index) const;
  void Set(int index, std::string value);
  int Count() const { return static_cast<int>(entries_.size()); }
  void Append(std::string value) { entries_.push_back(std::move(value)); }

 private:
  std::vector<std::string> entries_;
};

// Fills `table` afresh: `BaseDir` (the current directory and a separator), then, when the
// settings file exists, the eleven values of section `main` with their defaults. False when the
// file does not exist; the table then holds `BaseDir` alone.
bool LoadSettings(SettingsTable& table);

// Writes one key of section `main` into `BaseDir` + "_settings.ini"; the table is not changed.
// Throws EIniFileException "Unable to write to %s" when the write is refused.
void WriteSetting(const SettingsTable& table, std::string_view key, std::string_view value);

// Stores the revision an update run reached (`AtRevision`); the table keeps the value read at
// start.
void StoreRevision(const SettingsTable& table, std::string_view revision);

}  // namespace tolvane
