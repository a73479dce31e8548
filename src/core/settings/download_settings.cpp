/*
 * Reads two download settings straight from the settings file on each call, so they do not depend
 * on the loaded settings table; a missing or unusable value becomes 0 or an empty list.
 */
#include "settings/download_settings.h"

#include <optional>

#include "settings/settings_table.h"
#include "util/ini_file.h"
#include "util/integer.h"

namespace tolvane {
namespace {

// A few servers are a fallback; a list longer than this is a mistake, not a plan.
constexpr std::size_t kMostMirrors = 16;

// `folder` must end with a separator, since the file name is appended directly. A file that does
// not load reads like an absent key.
std::string ReadSetting(const std::string& folder, const char* key) {
  const std::optional<IniDocument> document =
      IniDocument::Load(folder + std::string(kSettingsFileName));
  return document ? document->ReadString(kSettingsSection, key, "") : std::string();
}

}  // namespace

std::int64_t LimitRateSetting(const std::string& folder) {
  const std::optional<std::int64_t> kib = ParseInteger64(ReadSetting(folder, "LimitRate"));
  // The upper bound leaves room to turn KiB into bytes: 2^40 times 1024 is 2^50, well inside 64
  // bits. "-5" and 2^40 itself both give 0.
  return kib && *kib > 0 && *kib < (std::int64_t{1} << 40) ? *kib : 0;
}

std::vector<std::string> UpdatesMirrorsSetting(const std::string& folder) {
  const std::string text = ReadSetting(folder, "UpdatesMirrors");
  std::vector<std::string> mirrors;
  std::size_t start = text.find_first_not_of(" \t");
  while (start != std::string::npos && mirrors.size() < kMostMirrors) {
    // After the last word `end` is npos: substr then takes the rest, and the next search finds
    // nothing, which ends the loop.
    const std::size_t end = text.find_first_of(" \t", start);
    mirrors.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(" \t", end);
  }
  return mirrors;
}

}  // namespace tolvane
