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

// The hosts step through the elevated helper; nothing when it mapped the names, else what came
// of asking for the rights.
std::optional<reasons::HostsAttempt> MapHostsWithRights(RunContext& run,
                                                        const std::vector<HostMapping>& mappings) {
  if (run.options.hosts_helper.empty() || run.options.hosts_folder) return reasons::HostsAttempt{};
  std::vector<std::string> arguments;
  for (const HostMapping& mapping : mappings) {
    arguments.push_back(mapping.address + "=" + mapping.host);
  }
  const platform::ElevatedRun helper = platform::RunElevated(run.options.hosts_helper, arguments);
  if (helper.outcome == platform::ElevatedRun::Outcome::kRan && helper.exit_code == 0) {
    run.ShowStatus(texts::kHostsChanged);
    return std::nullopt;
  }
  switch (helper.outcome) {
    case platform::ElevatedRun::Outcome::kRefused:
      return reasons::HostsAttempt{.rights = RightsOutcome::kRefused, .detail = helper.detail};
    case platform::ElevatedRun::Outcome::kUnavailable:
      return reasons::HostsAttempt{.rights = RightsOutcome::kUnavailable, .detail = helper.detail};
    case platform::ElevatedRun::Outcome::kRan:
      break;
  }
  return reasons::HostsAttempt{.rights = RightsOutcome::kHelperFailed,
                               .exit_code = helper.exit_code};
}

// The hosts file could not be written (`error_code`, `what`): the helper is asked, and when it
// cannot map the names either, the run fails with why and with what a person does instead.
void MapOrReport(RunContext& run, const std::vector<std::string>& entries, int error_code,
                 const std::string& what) {
  std::vector<HostMapping> mappings;
  for (const std::string& entry : entries) mappings.push_back(ParseHostsEntry(entry));
  std::optional<reasons::HostsAttempt> attempt = MapHostsWithRights(run, mappings);
  if (!attempt) return;
  attempt->command = run.options.hosts_command;
  for (const HostMapping& mapping : mappings) {
    attempt->lines.push_back(mapping.address + " " + mapping.host);
  }
  run.ReportFailure(
      reasons::HostsNotMapped(HostsFilePath(run.options), error_code, what, *attempt));
}

}  // namespace

std::string HostsFilePath(const RunOptions& options) {
  const std::optional<std::string> folder =
      options.hosts_folder ? options.hosts_folder : platform::HostsFolder();
  return folder ? HostsFileIn(*folder) : std::string();
}

void EditHostsFile(RunContext& run, const std::vector<std::string>& entries) {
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
    EditHostsFile(run, entries);
  } catch (const EHostsEntryError&) {
    throw;  // a hosts section that is not usable ends the run
  } catch (const EInOutError& error) {
    MapOrReport(run, entries, error.ErrorCode(), error.what());
  } catch (const std::exception& error) {
    MapOrReport(run, entries, 0, error.what());
  }
}

}  // namespace tolvane
