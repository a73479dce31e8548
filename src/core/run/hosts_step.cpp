#include "run/hosts_step.h"

#include <optional>

#include "hosts/hosts_file.h"
#include "hosts/hosts_merge.h"
#include "platform/elevation.h"
#include "platform/hosts.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"

namespace tolvane {
namespace {

// The hosts step through the elevated helper; true when it mapped the names, else `why` says why
// not.
bool MapHostsWithRights(RunContext& run, const std::vector<std::string>& entries,
                        std::string& why) {
  if (run.options.hosts_helper.empty() || run.options.hosts_folder) return false;
  std::vector<std::string> arguments;
  for (const std::string& entry : entries) {
    const HostMapping mapping = ParseHostsEntry(entry);
    arguments.push_back(mapping.address + "=" + mapping.host);
  }
  const platform::ElevatedRun helper = platform::RunElevated(run.options.hosts_helper, arguments);
  if (helper.outcome == platform::ElevatedRun::Outcome::kRan && helper.exit_code == 0) {
    run.ShowStatus(texts::kHostsChanged);
    return true;
  }
  why = helper.outcome == platform::ElevatedRun::Outcome::kRefused
            ? reasons::RightsRefused(helper.detail)
        : helper.outcome == platform::ElevatedRun::Outcome::kUnavailable
            ? reasons::RightsUnavailable(helper.detail)
            : reasons::HostsHelperFailed(helper.exit_code);
  return false;
}

}  // namespace

std::string HostsFilePath(const RunOptions& options) {
  const std::optional<std::string> folder =
      options.hosts_folder ? options.hosts_folder : platform::HostsFolder();
  return folder ? HostsFileIn(*folder) : std::string();
}

void PatchHostsFile(RunContext& run, const std::vector<std::string>& entries) {
  const std::string target = HostsFilePath(run.options);
  if (target.empty()) return;
  const bool changed =
      RewriteHostsFile(target, entries, [&run] { run.ShowStatus(texts::kChangingHosts); });
  if (!changed) return;
  run.ShowStatus(texts::kHostsChanged);
}

// The hosts file is the one thing outside the game folder: a failure to change it fails the run
// but keeps the game files going.
void ApplyHosts(RunContext& run, const std::vector<std::string>& entries) {
  try {
    PatchHostsFile(run, entries);
  } catch (const EHostsEntryError& error) {
    throw ERunFailure(error.what());  // a hosts section that is not usable ends the run
  } catch (const std::exception& error) {
    std::string why;
    if (MapHostsWithRights(run, entries, why)) return;
    run.ReportFailure(
        reasons::HostsNotMapped(HostsFilePath(run.options), error, why, run.options.hosts_command));
  }
}

}  // namespace tolvane
