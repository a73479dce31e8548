/*
 * Makes the launcher's desktop shortcut and records that it was made, turning each failure into
 * one UTF-8 sentence. The platform call reports a cause with a path and a system code, which
 * WhyNotMade words for the log. The shortcut comes first and the mark second, so a failed attempt
 * leaves no mark.
 */
#include "launcher/desktop_shortcut.h"

#include "launcher/launcher_texts.h"
#include "platform/desktop.h"
#include "platform/file_handle.h"
#include "util/cp1251.h"
#include "util/errors.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

std::string Utf8Of(const std::string& platform_text) {
  return Cp1251ToUtf8(LocalNameToCp1251(platform_text));
}

std::string WhyNotMade(const platform::ShortcutFailure& failure) {
  using Cause = platform::ShortcutFailure::Cause;
  const std::string path = Utf8Of(failure.path);
  switch (failure.cause) {
    case Cause::kDesktopOff:
      return launcher_texts::DesktopOff(path);
    case Cause::kNoFolder:
      return launcher_texts::DesktopFolderMissing(path);
    case Cause::kNotWritten:
      return launcher_texts::ShortcutNotWritten(
          path, Utf8Of(platform::ErrorMessage(failure.system_code)));
  }
  return {};
}

}  // namespace

std::optional<std::string> MakeDesktopShortcutOnce(SettingsTable& settings) {
  // A value of Installed other than "0", an empty one included, counts as done.
  if (settings[siInstalled] != "0" || settings[siLinkName].empty()) return std::nullopt;
  const auto failure = platform::CreateDesktopShortcut({.name = LocalName(settings[siLinkName]),
                                                        .working_folder = settings[siBaseDir],
                                                        .description = "Tolvane Interlude",
                                                        .icon_name = "tolvane-updater.svg",
                                                        .icon = kLauncherIconSvg});
  if (failure) return launcher_texts::ShortcutNotMade(WhyNotMade(*failure));
  try {
    WriteSetting(settings, "Installed", "1");
  } catch (const EIniFileException&) {
    return launcher_texts::InstalledNotStored(
        Utf8Of(settings[siBaseDir] + std::string(kSettingsFileName)));
  }
  // Reached only when the file took the value: after a failed store this line leaves the table as
  // it was.
  settings.Set(siInstalled, "1");
  return std::nullopt;
}

}  // namespace tolvane
