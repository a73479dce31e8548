/*
 * Settings and the current folder are laid over the front end's choices: the fields assigned here
 * override the caller's, the others pass through.
 */
#include "run/run_options.h"

#include "hosts/hosts_rights.h"
#include "platform/files.h"
#include "settings/download_settings.h"
#include "util/integer.h"

namespace tolvane {

RunOptions RunOptionsFrom(const SettingsTable& settings, RunOptions choices) {
  RunOptions options = std::move(choices);
  options.updates_url = settings[siUpdatesUrl];
  options.mirrors = UpdatesMirrorsSetting(settings[siBaseDir]);
  options.create_backup = StrToInt(settings[siCreateBackup]) == 1;
  options.at_revision = StrToInt(settings[siAtRevision]);
  // The caller's hosts_folder must already be in options here; when unset, it is passed as an
  // empty string.
  options.hosts_command =
      HostsCommandFor(platform::CurrentDirectory(), options.hosts_folder.value_or(""));
  options.hosts_helper = HostsHelperBesideProgram();
  options.log = RunLog();
  return options;
}

}  // namespace tolvane
