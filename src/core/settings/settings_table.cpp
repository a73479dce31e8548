/*
 * Loads the settings into a table addressed by position, and writes single values back to the file
 * without touching the table. Loading puts the base folder first, and both the file's path and
 * later writes are built from that entry. Values are appended in key order, so that order and the
 * index enumeration must stay in step.
 */
#include "settings/settings_table.h"

#include <array>

#include "platform/files.h"
#include "platform/path.h"
#include "util/errors.h"
#include "util/ini_file.h"

namespace tolvane {
namespace {

// `fallback` is the value LoadSettings passes as the default when it reads `key`.
struct SettingKey {
  std::string_view key;
  std::string_view fallback;
};

// Keys in table order, from siNewsUrl on.
constexpr std::array<SettingKey, 11> kKeys = {{
    {"NewsUrl", ""},
    {"UpdatesUrl", ""},
    {"LinkName", "Tolvane"},
    {"Installed", "0"},
    {"CreateBackup", "0"},
    {"AtRevision", "0"},
    {"RunCustom", "system\\l2.exe"},
    {"RunCustom2", "system_vastel\\l2.exe"},
    {"UpdateBat", "update.bat"},
    {"PatchBat", "patch.bat"},
    {"PatchUrl", ""},
}};

// `base_dir` has to end with a separator; LoadSettings stores it that way.
std::string SettingsPath(const std::string& base_dir) {
  return base_dir + std::string(kSettingsFileName);
}

}  // namespace

// The negative test comes before the cast, which would turn -1 into a huge unsigned position.
const std::string& SettingsTable::operator[](int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return entries_[static_cast<std::size_t>(index)];
}

// Replaces an existing entry and does not grow the table: after a load without a settings file,
// Set(siNewsUrl, ...) throws.
void SettingsTable::Set(int index, std::string value) {
  if (index < 0 || index >= Count()) throw EListError(index);
  entries_[static_cast<std::size_t>(index)] = std::move(value);
}

bool LoadSettings(SettingsTable& table) {
  // Starting from an empty table keeps a second load from appending behind the first one's values,
  // where no index would reach them.
  table = SettingsTable();
  table.Append(platform::CurrentDirectory() + platform::kPathSeparator);
  const std::string path = SettingsPath(table[siBaseDir]);
  if (!platform::FileExists(path)) return false;
  // A file that exists but cannot be read yields the defaults, as the profile functions do.
  const IniDocument document = IniDocument::Load(path).value_or(IniDocument());
  // The base folder holds index 0, so the key at position i lands at i + 1: NewsUrl at 1, PatchUrl
  // at 11.
  for (const SettingKey& setting : kKeys) {
    table.Append(document.ReadString(kSettingsSection, setting.key, setting.fallback));
  }
  return true;
}

// Needs a table that LoadSettings has filled; on an empty one, reading siBaseDir throws EListError
// before anything is written.
void WriteSetting(const SettingsTable& table, std::string_view key, std::string_view value) {
  WriteProfileString(SettingsPath(table[siBaseDir]), kSettingsSection, key, value);
}

void StoreRevision(const SettingsTable& table, std::string_view revision) {
  WriteSetting(table, "AtRevision", revision);
}

}  // namespace tolvane
