/*
 * Translates between the options dialog's list indexes and the text values in the game's option
 * file. Loading matches file values against fixed tables to get indexes, and applying looks the
 * same indexes up to write values back. The order of each table is therefore the order of the
 * dialog's list. The backup switch goes through the settings table instead.
 */
#include "launcher/game_options.h"

#include <array>

#include "platform/files.h"
#include "platform/path.h"
#include "util/ini_file.h"
#include "util/integer.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

struct Resolution {
  const char* width;
  const char* height;
  int sum;
};
// Each sum is width plus height, such as 1024 + 768 = 1792. The five sums must stay distinct,
// since loading tells the entries apart by them alone.
constexpr std::array<Resolution, 5> kResolutions = {{
    {"640", "480", 1120},
    {"800", "600", 1400},
    {"1024", "768", 1792},
    {"1280", "960", 2240},
    {"1280", "1024", 2304},
}};
constexpr std::array<int, 2> kColorBits = {32, 16};
constexpr std::array<int, 4> kRefreshRates = {60, 75, 85, 100};
constexpr int kLootRules = 5;

template <std::size_t N>
int IndexOf(const std::array<int, N>& values, int value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i] == value) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::string GameOptionsPath() {
  return platform::CurrentDirectory() + platform::kPathSeparator + LocalName("system\\option.ini");
}

void LoadGameOptions(GameOptions& options, const SettingsTable& settings) {
  // A file that can't be loaded counts as an empty one, so every read below yields its default.
  const IniDocument file = IniDocument::Load(GameOptionsPath()).value_or(IniDocument());
  const auto integer = [&file](const char* section, const char* key) {
    // Missing or non-numeric text becomes 0, which matches no resolution, depth or rate and so
    // leaves those lists as they were.
    return ParseInteger(file.ReadString(section, key, "0")).value_or(0);
  };
  const int sum = integer("Video", "GamePlayViewportX") + integer("Video", "GamePlayViewportY");
  for (std::size_t i = 0; i < kResolutions.size(); ++i) {
    if (kResolutions[i].sum == sum) options.resolution = static_cast<int>(i);
  }
  if (const int depth = IndexOf(kColorBits, integer("Video", "ColorBits")); depth >= 0) {
    options.color_depth = depth;
  }
  if (const int rate = IndexOf(kRefreshRates, integer("Video", "RefreshRate")); rate >= 0) {
    options.refresh_rate = rate;
  }
  options.low_details = StrToBool(file.ReadString("Video", "IsKeepMinFrameRate", "true"));
  options.full_screen = StrToBool(file.ReadString("Video", "StartupFullScreen", "false"));
  const int loot = integer("Game", "PartyLooting");
  // Unlike the lists above, a value outside 0..4 clears the selection: 5 gives -1, while a missing
  // key gives 0, the first item.
  options.loot = loot >= 0 && loot < kLootRules ? loot : -1;
  // Only turns the switch on; any other setting leaves the caller's value.
  if (settings[siCreateBackup] == "1") options.backup = true;
}

void ApplyGameOptions(const GameOptions& options, SettingsTable& settings) {
  const std::string path = GameOptionsPath();
  if (!platform::FileExists(path)) return;
  const auto write = [&path](const char* section, const char* key, const std::string& value) {
    WriteProfileString(path, section, key, value);
  };
  // A list with nothing selected is skipped, so the file keeps its own value.
  if (options.resolution >= 0) {
    const Resolution& resolution = kResolutions[static_cast<std::size_t>(options.resolution)];
    write("Video", "GamePlayViewportX", resolution.width);
    write("Video", "GamePlayViewportY", resolution.height);
  }
  if (options.color_depth >= 0) {
    write("Video", "ColorBits",
          std::to_string(kColorBits[static_cast<std::size_t>(options.color_depth)]));
  }
  if (options.refresh_rate >= 0) {
    write("Video", "RefreshRate",
          std::to_string(kRefreshRates[static_cast<std::size_t>(options.refresh_rate)]));
  }
  write("Video", "IsKeepMinFrameRate", options.low_details ? "true" : "false");
  write("Video", "StartupFullScreen", options.full_screen ? "true" : "false");
  if (options.loot >= 0) write("Game", "PartyLooting", std::to_string(options.loot));
  // The table is set first because the next line writes the value read back from it.
  settings.Set(siCreateBackup, options.backup ? "1" : "0");
  WriteSetting(settings, "CreateBackup", settings[siCreateBackup]);
}

}  // namespace tolvane
