// The run's hosts step: the manifest's host names mapped in the system's hosts file, with the
// administrator's rights through the small helper when the run may not write the file itself.

#include <optional>

#include "hosts/hosts_file.h"
#include "hosts/hosts_merge.h"
#include "platform/elevation.h"
#include "platform/hosts.h"
#include "run/files_thread.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "util/cp1251.h"

namespace tolvane {

std::string GFilesThread::HostsFilePath() const {
  const std::optional<std::string> folder = HostsFolder ? HostsFolder : platform::HostsFolder();
  return folder ? HostsFileIn(*folder) : std::string();
}

void GFilesThread::PatchHostsFile(const std::vector<std::string>& entries) {
  const std::string target = HostsFilePath();
  if (target.empty()) return;
  const bool changed = RewriteHostsFile(target, entries, [this] {
    StatusText = texts::kChangingHosts;
    ShowStatus();
  });
  if (!changed) return;
  StatusText = texts::kHostsChanged;
  ShowStatus();
}

// The hosts file is the one thing outside the game folder: a failure to change it fails the run
// but keeps the game files going.
void GFilesThread::ApplyHosts(const std::vector<std::string>& entries) {
  try {
    PatchHostsFile(entries);
  } catch (const EHostsEntryError& error) {
    throw ERunFailure(error.what());  // a hosts section that is not usable ends the run
  } catch (const std::exception& error) {
    std::string why;
    if (MapHostsWithRights(entries, why)) return;
    ReportFailure(reasons::HostsNotMapped(HostsFilePath(), error, why, HostsCommand));
  }
}

bool GFilesThread::MapHostsWithRights(const std::vector<std::string>& entries, std::string& why) {
  if (HostsHelper.empty() || HostsFolder) return false;
  std::vector<std::string> arguments;
  for (const std::string& entry : entries) {
    const HostMapping mapping = ParseHostsEntry(entry);
    arguments.push_back(mapping.address + "=" + mapping.host);
  }
  const platform::ElevatedRun run = platform::RunElevated(HostsHelper, arguments);
  if (run.outcome == platform::ElevatedRun::Outcome::kRan && run.exit_code == 0) {
    StatusText = texts::kHostsChanged;
    ShowStatus();
    return true;
  }
  why = run.outcome == platform::ElevatedRun::Outcome::kRefused
            ? Utf8ToCp1251("права администратора не даны: ") + run.detail
        : run.outcome == platform::ElevatedRun::Outcome::kUnavailable
            ? Utf8ToCp1251("права администратора здесь не запросить: ") + run.detail
            : Utf8ToCp1251("помощник tolvane-hosts завершился с кодом ") +
                  std::to_string(run.exit_code);
  return false;
}

}  // namespace tolvane
