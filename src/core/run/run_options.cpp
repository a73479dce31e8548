#include "run/run_options.h"

#include "hosts/hosts_rights.h"
#include "platform/files.h"
#include "settings/download_settings.h"
#include "util/integer.h"

namespace tolvane {

RunOptions RunOptionsFrom(const SettingsTable& settings, const RunChoices& choices) {
  return {.updates_url = settings[siUpdatesUrl],
          .mirrors = UpdatesMirrorsSetting(settings[siBaseDir]),
          .full_check = choices.full_check,
          .create_backup = StrToInt(settings[siCreateBackup]) == 1,
          .at_revision = StrToInt(settings[siAtRevision]),
          .self_by_script = choices.self_by_script,
          .hosts_folder = choices.hosts_folder,
          .hosts_command =
              HostsCommandFor(platform::CurrentDirectory(), choices.hosts_folder.value_or("")),
          .hosts_helper = HostsHelperBesideProgram(),
          .hosts_only = choices.hosts_only,
          .jobs = choices.jobs,
          .trusted_keys = choices.trusted_keys,
          .log = RunLog()};
}

}  // namespace tolvane
