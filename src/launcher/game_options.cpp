/*
 * Reads the game's option file into the positions that the options window offers, and writes the
 * chosen ones back. LoadGameOptions looks each value up in the tables below, and ApplyGameOptions
 * uses the same positions to find what to write, so the tables are the link between the two. The
 * file is changed key by key in memory and replaced as a whole, which keeps its other keys. Only
 * the backup choice lives in the launcher's own settings, and it is stored last.
 */
#include "launcher/game_options.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "launcher/launcher_texts.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/path.h"
#include "texts/failure_reasons.h"
#include "util/cp1251.h"
#include "util/file_io.h"
#include "util/ini_file.h"
#include "util/integer.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

// `sum` is width plus height and must differ between entries, as loading recognizes a resolution
// by it alone: 1024 + 768 = 1792 is the third entry.
struct Resolution {
  const char* width;
  const char* height;
  int sum;
};
constexpr std::array<Resolution, 5> kResolutions = {{
    {"640", "480", 1120},
    {"800", "600", 1400},
    {"1024", "768", 1792},
    {"1280", "960", 2240},
    {"1280", "1024", 2304},
}};
// GameOptions holds positions in these arrays, not the values, so a new order here would also
// change what kDefaults means.
constexpr std::array<int, 2> kColorBits = {32, 16};
constexpr std::array<int, 4> kRefreshRates = {60, 75, 85, 100};
constexpr int kLootRules = 5;

// The position of `value`, or -1 when it is not listed: among the colour depths 16 gives 1 and 24
// gives -1.
template <std::size_t N>
int IndexOf(const std::array<int, N>& values, int value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i] == value) return static_cast<int>(i);
  }
  return -1;
}

// What a game client writes when it makes its file anew: 1024x768, 32 bits, 60 Hz.
constexpr GameOptions kDefaults{.resolution = 2, .color_depth = 0, .refresh_rate = 0};

// The sentence (Windows-1251) for the option file at `path` and why it was not written (UTF-8).
std::string NotWritten(const std::string& path, const std::string& why) {
  return Utf8ToCp1251(
      launcher_texts::GameOptionsNotWritten(Cp1251ToUtf8(LocalNameToCp1251(path)), why));
}

// The file as it is, to be changed key by key; a new one when it is not there yet. Why it may not
// be rewritten (UTF-8).
std::optional<std::string> ReadForRewrite(const std::string& path, IniDocument& file) {
  // A missing file is no failure: `file` stays the empty document of the caller, and applying
  // creates the file.
  if (!platform::FileExists(path)) return std::nullopt;
  if (platform::IsReadOnlyFile(path)) return launcher_texts::kGameOptionsReadOnly;
  std::string text;
  if (!ReadWholeFile(path, text)) {
    return Cp1251ToUtf8(reasons::FileErrorText(platform::LastErrorCode()));
  }
  file = IniDocument(std::move(text));
  return std::nullopt;
}

// The game's `system` folder, made when the client has not made it yet; why not (UTF-8).
std::optional<std::string> MakeFolderFor(const std::string& path) {
  const std::string folder = FolderOf(path);
  std::error_code error;
  // The error code alone does not decide. What counts is whether the folder exists afterwards, and
  // the code only supplies the reason if it does not.
  std::filesystem::create_directories(platform::FromPlatformName(folder), error);
  if (platform::DirectoryExists(folder)) return std::nullopt;
  return launcher_texts::FolderNotMade(Cp1251ToUtf8(LocalNameToCp1251(folder)), error.message());
}

}  // namespace

// Built from the current directory at each call and not from BaseDir, so loading and applying meet
// the same file only while that directory stays the same.
std::string GameOptionsPath() {
  return platform::CurrentDirectory() + platform::kPathSeparator + LocalName("system\\option.ini");
}

// A resolution, colour depth or refresh rate that the tables do not know leaves the caller's value
// in `options` untouched.
void LoadGameOptions(GameOptions& options, const SettingsTable& settings) {
  const std::optional<IniDocument> loaded = IniDocument::Load(GameOptionsPath());
  // Before the game first ran it has no file: its own defaults show, and apply makes the file.
  if (!loaded) {
    options.resolution = kDefaults.resolution;
    options.color_depth = kDefaults.color_depth;
    options.refresh_rate = kDefaults.refresh_rate;
  }
  // An empty document stands in for a missing file: its sizes add up to 0, which matches no entry,
  // so the defaults set above remain.
  const IniDocument file = loaded.value_or(IniDocument());
  const auto integer = [&file](const char* section, const char* key) {
    // A missing key and a text that is no number both count as 0. No table lists 0, but for
    // PartyLooting it is the first rule.
    return ParseInteger(file.ReadString(section, key, "0")).value_or(0);
  };
  // 1280 and 1024 add up to 2304 and select position 4.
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
  // Positions 0 to 4 are taken over; anything else becomes -1, which ApplyGameOptions does not
  // write, so the file keeps its own value.
  options.loot = loot >= 0 && loot < kLootRules ? loot : -1;
  // Only ever switches the backup on; with another setting the caller's value stands.
  if (settings[siCreateBackup] == "1") options.backup = true;
}

// Everything that can refuse the option file comes before the settings are touched, so
// CreateBackup changes only after the file was written.
std::optional<std::string> ApplyGameOptions(const GameOptions& options, SettingsTable& settings) {
  const std::string path = GameOptionsPath();
  IniDocument file;
  if (const auto why = ReadForRewrite(path, file)) return NotWritten(path, *why);
  // A negative position means no choice, and the file's own values stay. The upper end is not
  // tested, so a position must come from the table.
  if (options.resolution >= 0) {
    const Resolution& resolution = kResolutions[static_cast<std::size_t>(options.resolution)];
    file.Set("Video", "GamePlayViewportX", resolution.width);
    file.Set("Video", "GamePlayViewportY", resolution.height);
  }
  if (options.color_depth >= 0) {
    file.Set("Video", "ColorBits",
             std::to_string(kColorBits[static_cast<std::size_t>(options.color_depth)]));
  }
  if (options.refresh_rate >= 0) {
    file.Set("Video", "RefreshRate",
             std::to_string(kRefreshRates[static_cast<std::size_t>(options.refresh_rate)]));
  }
  file.Set("Video", "IsKeepMinFrameRate", options.low_details ? "true" : "false");
  file.Set("Video", "StartupFullScreen", options.full_screen ? "true" : "false");
  if (options.loot >= 0) file.Set("Game", "PartyLooting", std::to_string(options.loot));
  // The folder is made only after the file was found fit for rewriting, and before the write that
  // needs it.
  if (const auto why = MakeFolderFor(path)) return NotWritten(path, *why);
  if (int error = 0; !ReplaceFileContent(path, file.Text(), &error)) {
    return NotWritten(path, Cp1251ToUtf8(reasons::FileErrorText(error)));
  }
  settings.Set(siCreateBackup, options.backup ? "1" : "0");
  // The option file is already replaced here, so an exception from this call does not undo the
  // game's options.
  WriteSetting(settings, "CreateBackup", settings[siCreateBackup]);
  return std::nullopt;
}

}  // namespace tolvane
