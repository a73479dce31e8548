// The update run: fetch and read the manifest, compare the listed files with their digests, and
// download, back up and install what differs.

#include "run/update_run.h"

#include <chrono>
#include <optional>
#include <string>

#include "manifest/game_paths.h"
#include "manifest/manifest.h"
#include "manifest/manifest_reader.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "run/hosts_step.h"
#include "run/install_step.h"
#include "run/manifest_step.h"
#include "run/scan_step.h"
#include "run/self_step.h"
#include "run/signature_step.h"
#include "texts/delta_texts.h"
#include "texts/failure_reasons.h"
#include "texts/log_texts.h"
#include "texts/status_texts.h"
#include "util/cp1251.h"
#include "util/delete_folder.h"
#include "util/disk_floor.h"
#include "util/integer.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

const std::string kSeparator(1, platform::kPathSeparator);
constexpr const char* kRunLockName = "tolvane.lock";

std::int32_t ManifestNumber(ManifestReader& manifest, std::string_view key) {
  const std::string value = manifest.ReadValue(manifest::kSettingsSection, key);
  const std::optional<std::int32_t> number = ParseInteger(value);
  if (!number) throw ERunFailure(reasons::BadSetting(std::string(key), value));
  return *number;
}

void ApplySelf(RunContext& run, const std::string& entry) {
  try {
    CheckSelf(run, entry);
  } catch (const std::exception& error) {
    run.ReportFailure(reasons::SelfNotUpdated(error.what()));
  }
}

void UpdateFiles(RunContext& run, ManifestReader& manifest) {
  const std::string self = manifest.ReadSection(manifest::kSelfSection).front();
  if (self != ManifestReader::kMissingSection) ApplySelf(run, self);
  ListedDownloads listed(manifest);
  FileQueue queue(manifest);
  CheckFileList(run, manifest, manifest::kCriticalFilesSection, queue, listed);
  if (run.options.full_check || run.state.at_revision < run.results.manifest_revision) {
    if (run.options.create_backup) {
      // The tree is emptied and made anew: a link planted as the folder is not taken for it.
      if (const std::optional<std::string> link = LinkOnTheWay(run.state.base_dir, "backup")) {
        throw ERunFailure(reasons::LinkInTheWay(FileAction::kMakeBackupFolder, "backup", *link));
      }
      DeleteFolder(run.state.base_dir + "backup");
      if (!platform::CreateDirectories(run.state.base_dir + "backup")) {
        throw ERunFailure(reasons::FileFailed(FileAction::kMakeBackupFolder, "backup",
                                              platform::LastErrorCode()));
      }
    }
    CheckFileList(run, manifest, manifest::kNormalFilesSection, queue, listed);
  }
  DownloadQueue(run, queue);
}

void UpdateFromManifest(RunContext& run, const std::string& manifest_path) {
  std::int32_t manifest_revision = 0;
  try {
    ManifestReader manifest(manifest_path);
    manifest_revision = ManifestNumber(manifest, manifest::kRevisionKey);
    run.results.manifest_revision = manifest_revision;
    // A validly signed old manifest, replayed, must not take the files back to older versions.
    if (run.state.signed_comment) AcceptSignedRevision(run, manifest_revision);
    const bool map_hosts = ManifestNumber(manifest, manifest::kModHostsKey) == 1;
    // A broken manifest changes nothing: the operator's mistake is a failure the player sees.
    if (const std::optional<Reason> problem = manifest.ShapeProblem()) {
      throw ERunFailure(*problem);
    }
    if (map_hosts) {
      ApplyHosts(run, manifest.ReadSection(manifest::kHostsSection));
    }
    if (!run.options.hosts_only) UpdateFiles(run, manifest);
  } catch (const EManifestRefused&) {
    // Closed by now (Windows removes no open file): a refused manifest leaves nothing behind.
    platform::RemoveFile(manifest_path);
    throw;
  }
  platform::RemoveFile(manifest_path);
  if (run.options.hosts_only) {
    run.state.status_text = run.results.failed > 0 ? texts::kUpdateFailed : std::string();
    return;
  }
  // A revision counts as reached only when all that it asks for is in place, so that whatever
  // failed is looked at again by the next run rather than at the next revision.
  if (run.state.at_revision < manifest_revision && run.results.failed == 0) {
    run.state.at_revision = manifest_revision;
    run.StoreRevision();
  }
}

// A run failed when any of it did: a file, or a step that ended it early.
RunSummary SummaryOf(const RunContext& run) {
  const RunResults& results = run.results;
  RunSummary summary{.installed = results.installed,
                     .failed = results.failed,
                     .bytes = results.queue_bytes,
                     .stopped_by = run.state.stopped_by};
  if (results.failed > 0 || run.state.status_text == texts::kUpdateFailed) {
    summary.outcome = RunSummary::Outcome::kFailed;
  } else if (results.installed > 0) {
    summary.outcome = RunSummary::Outcome::kUpdated;
  }
  return summary;
}

// The end of every run: the omitted failures counted, the word for the player, the final status
// and the buttons back.
void EndRun(RunContext& run) {
  run.ReportOmittedFailures();
  run.RunEnded(SummaryOf(run));
  run.ShowStatus();
  run.UnlockButtons();
}

void RunAndReport(RunContext& run) {
  const std::string manifest_path = run.state.base_dir + "files.lst";
  run.LockButtons();
  try {
    run.ShowStatus(texts::kLoadingList);
    std::string& url = run.options.updates_url;
    if (url.empty() || url.back() != '/') url += '/';
    if (FetchManifest(run, manifest_path)) UpdateFromManifest(run, manifest_path);
  } catch (const ERunFailure& failure) {
    // An error that ends the run early still ends it like a run: the failed status with its reason
    // and the buttons back. The revision is not stored; files.lst stays until the next run.
    run.state.status_text = texts::kUpdateFailed;
    run.ReportStop(failure.reason);
  } catch (const std::exception& error) {
    run.state.status_text = texts::kUpdateFailed;
    run.ReportStop(reasons::Unexpected(error));
  }
  EndRun(run);
}

std::string LogStart(const RunContext& run) {
  return texts::RunLogStart(LogTimestamp(), Cp1251ToUtf8(LocalNameToCp1251(run.state.base_dir)),
                            WithoutCredentials(run.options.updates_url), run.options.full_check,
                            run.state.at_revision, run.options.create_backup);
}

std::string LogEnd(const RunContext& run, double seconds) {
  const RunResults& results = run.results;
  std::string text = texts::RunLogTotals(results.manifest_revision, results.checked, results.queued,
                                         results.installed, results.failed, results.bytes, seconds);
  for (const std::string& retry : results.retries) text += texts::LogRetryLine(Cp1251ToUtf8(retry));
  if (results.omitted_retries > 0) text += texts::LogMoreRetriesLine(results.omitted_retries);
  for (const std::string& line : results.parts_lines) text += line;
  if (results.omitted_parts_lines > 0) {
    text += texts::LogMorePartsLines(results.omitted_parts_lines);
  }
  for (const Reason& reason : results.failure_reasons) {
    text += texts::LogReasonLine(Cp1251ToUtf8(ReasonText(reason)));
  }
  return text + texts::LogOutcomeLine(run.state.status_text.empty()
                                          ? std::string(texts::kNothingToUpdate)
                                          : Cp1251ToUtf8(run.state.status_text));
}

}  // namespace

void RunUpdate(RunContext& run) {
  run.state.at_revision = run.options.at_revision;
  run.state.base_dir = platform::CurrentDirectory() + kSeparator;
  run.disk.SetFloor(
      DiskFloor(run.options.disk_reserve, platform::FreeDiskSpace(run.state.base_dir)));
  const auto started = std::chrono::steady_clock::now();
  if (run.options.log) run.options.log->Append(LogStart(run));
  // One run per game folder, whichever program runs it. A folder where the lock cannot even be
  // made cannot be written by another run either, so the run goes on then.
  platform::FileLock lock;
  if (lock.TryLock(run.state.base_dir + kRunLockName) == platform::FileLock::kHeldElsewhere) {
    run.LockButtons();
    run.state.status_text = texts::kUpdateFailed;
    run.ReportStop(reasons::AnotherRunInProgress());
    EndRun(run);
  } else {
    RunAndReport(run);
  }
  if (run.options.log) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    run.options.log->Append(LogEnd(run, took.count()));
  }
}

void UpdateWorker::Execute() { RunUpdate(context_); }

}  // namespace tolvane
