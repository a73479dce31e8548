// The update run: fetch and read the manifest, compare the listed files with their digests, and
// download, back up and install what differs.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "codec/digest_prefetch.h"
#include "codec/md5.h"
#include "hosts/hosts_merge.h"
#include "manifest/game_paths.h"
#include "manifest/manifest.h"
#include "manifest/manifest_reader.h"
#include "platform/elevation.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "run/files_thread.h"
#include "run/install_pipeline.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "transfer/resume_record.h"
#include "util/cp1251.h"
#include "util/delete_folder.h"
#include "util/errors.h"
#include "util/integer.h"
#include "util/local_path.h"
#include "util/misc.h"
#include "util/stream.h"

namespace tolvane {
namespace {

const std::string kSeparator(1, platform::kPathSeparator);
const std::string kWriteFile = Utf8ToCp1251("записать файл");
constexpr const char* kRunLockName = "tolvane.lock";
// The compressed manifest of a real client is a few MiB; a download far past that is no manifest.
constexpr std::int64_t kMaxManifestDownload = 64 << 20;
// Nor does one expand past this: a client of a million files lists them in well under 100 MiB.
constexpr std::int64_t kMaxManifestExtracted = 256 << 20;

}  // namespace

void GFilesThread::Execute() {
  BaseDir = platform::CurrentDirectory() + kSeparator;
  const auto started = std::chrono::steady_clock::now();
  if (Log) Log->Append(LogStart());
  // One run per game folder, whichever program runs it. A folder where the lock cannot even be
  // made cannot be written by another run either, so the run goes on then.
  platform::FileLock lock;
  if (lock.TryLock(BaseDir + kRunLockName) == platform::FileLock::kHeldElsewhere) {
    LockButtons();
    StatusText = texts::kUpdateFailed;
    ReportFailure(reasons::AnotherRunInProgress());
    ShowStatus();
    UnlockButtons();
  } else {
    RunAndReport();
  }
  if (Log) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    Log->Append(LogEnd(took.count()));
  }
}

void GFilesThread::RunAndReport() {
  const std::string manifest_path = BaseDir + "files.lst";
  LockButtons();
  try {
    StatusText = texts::kLoadingList;
    ShowStatus();
    if (UpdatesUrl.empty() || UpdatesUrl.back() != '/') UpdatesUrl += '/';
    const std::string manifest_url = UpdatesUrl + "files.lst.bz2";
    bool fetched = false;
    try {
      fetched = FetchToFile(manifest_url, manifest_path + ".bz2", kMaxManifestDownload);
    } catch (const EStreamError& error) {
      throw ERunFailure(reasons::StreamFailed(kWriteFile, "files.lst.bz2", error));
    }
    if (!fetched) {
      StatusText = texts::kUpdateFailed;
      platform::RemoveFile(manifest_path);
      ReportFailure(last_fetch_too_long_
                        ? reasons::TooLong(Utf8ToCp1251("списка обновлений"), manifest_url,
                                           kMaxManifestDownload)
                        : reasons::ManifestNotFetched(manifest_url, last_fetch_failure_));
    } else {
      StatusText.clear();
      ShowStatus();
      // The signature comes from the server whose manifest it is to check.
      if (!TrustedKeys.empty()) VerifyManifest(last_fetch_url_, manifest_path + ".bz2");
      try {
        ExtractBz2File(manifest_path + ".bz2", manifest_path, kMaxManifestExtracted);
      } catch (const EExtractionLimit& limit) {
        StatusText = texts::kUpdateFailed;
        ShowStatus();
        platform::RemoveFile(manifest_path);
        ReportFailure(limit.kind == EExtractionLimit::Kind::kTooLarge
                          ? reasons::ManifestExtractsTooLarge(limit.limit)
                          : reasons::DiskReserveReached("files.lst", limit.limit));
      } catch (const std::exception& error) {
        StatusText = texts::kUpdateFailed;
        ShowStatus();
        platform::RemoveFile(manifest_path);
        ReportFailure(
            reasons::NotExtracted("files.lst.bz2", manifest_url, last_fetch_status_, error.what()));
      }
      if (platform::FileExists(manifest_path)) UpdateFromManifest(manifest_path);
    }
  } catch (const std::exception& error) {
    // An error that ends the run early still ends it like a run: the failed status with its reason
    // and the buttons back. The revision is not stored; files.lst stays until the next run.
    StatusText = texts::kUpdateFailed;
    ReportFailure(dynamic_cast<const ERunFailure*>(&error) != nullptr
                      ? std::string(error.what())
                      : reasons::Unexpected(error.what()));
  }
  ShowStatus();
  UnlockButtons();
}

std::int32_t GFilesThread::ManifestNumber(ManifestReader& manifest, std::string_view key) {
  const std::string value = manifest.ReadValue(manifest::kSettingsSection, key);
  const std::optional<std::int32_t> number = ParseInteger(value);
  if (!number) throw ERunFailure(reasons::BadSetting(std::string(key), value));
  return *number;
}

void GFilesThread::UpdateFromManifest(const std::string& manifest_path) {
  Queue.clear();
  std::int32_t manifest_revision = 0;
  {
    ManifestReader manifest(manifest_path);
    manifest_revision = ManifestNumber(manifest, manifest::kRevisionKey);
    ManifestRevision = manifest_revision;
    // A validly signed old manifest, replayed, must not take the files back to older versions.
    if (signed_manifest_ && manifest_revision < AtRevision) {
      throw ERunFailure(reasons::ManifestRolledBack(manifest_revision, AtRevision));
    }
    if (ManifestNumber(manifest, manifest::kModHostsKey) == 1) {
      ApplyHosts(manifest.ReadSection(manifest::kHostsSection));
    }
    if (!HostsOnly) UpdateFiles(manifest);
  }
  Queue.clear();
  platform::RemoveFile(manifest_path);
  if (HostsOnly) {
    StatusText = Counts.failed > 0 ? texts::kUpdateFailed : std::string();
    return;
  }
  // A revision counts as reached only when all that it asks for is in place, so that whatever
  // failed is looked at again by the next run rather than at the next revision.
  if (AtRevision < manifest_revision && Counts.failed == 0) {
    AtRevision = manifest_revision;
    StoreRevision();
  }
}

void GFilesThread::UpdateFiles(ManifestReader& manifest) {
  SelfEntry = manifest.ReadSection(manifest::kSelfSection).front();
  if (SelfEntry != ManifestReader::kMissingSection) ApplySelf(SelfEntry);
  const std::vector<manifest::FileLine> critical =
      manifest.ReadFiles(manifest::kCriticalFilesSection);
  std::vector<manifest::FileLine> normal = manifest.ReadFiles(manifest::kNormalFilesSection);
  ListedFiles listed;
  listed.Add(critical);
  listed.Add(normal);
  CheckFileList(critical, &listed);
  if (FullCheck || AtRevision < ManifestRevision) {
    if (CreateBackup == 1) {
      DeleteFolder(BaseDir + "backup");
      if (!platform::CreateDirectories(BaseDir + "backup")) {
        throw ERunFailure(reasons::FileFailed(Utf8ToCp1251("создать папку резервных копий"),
                                              "backup", platform::LastErrorCode()));
      }
    }
    CheckFileList(normal, &listed);
  }
  DownloadQueue();
}

void GFilesThread::ApplySelf(const std::string& entry) {
  try {
    CheckSelf(entry);
  } catch (const std::exception& error) {
    ReportFailure(reasons::SelfNotUpdated(error.what()));
  }
}

void GFilesThread::CheckFileList(const std::vector<manifest::FileLine>& lines,
                                 const ListedFiles* listed_files) {
  if (lines.empty()) return;
  ListedFiles own;
  if (!listed_files) own.Add(lines);
  const ListedFiles& listed = listed_files ? *listed_files : own;
  StatusText = texts::kCheckingFiles;
  ShowStatus();
  GaugeSelector = kTotalGauge;
  ProgressValue = static_cast<std::int32_t>(lines.size()) - 1;
  SetGaugeMax();

  // The files are hashed ahead on every core; the lines are still reported one by one, in order.
  std::vector<std::string> local_paths;
  for (const manifest::FileLine& line : lines) {
    const bool usable = line.entry && !LeavesGameFolder(line.entry->path);
    local_paths.push_back(usable ? BaseDir + LocalName(line.entry->path) : std::string());
    // A run that was killed may have left its extracted file beside the target.
    if (usable) platform::RemoveFile(local_paths.back() + std::string(kFreshSuffix));
  }
  DigestPrefetcher digests(local_paths);

  for (std::size_t i = 0; i < lines.size(); ++i) {
    ProgressValue = static_cast<std::int32_t>(i);
    SetTotalProgress();
    // A broken line fails on its own; the others are still checked.
    if (!lines[i].entry) {
      ReportFailure(reasons::BadLine(lines[i].text, Utf8ToCp1251("в ней меньше трёх полей")));
      continue;
    }
    const manifest::FileEntry& entry = *lines[i].entry;
    if (LeavesGameFolder(entry.path)) continue;
    StatusText = texts::kChecking + entry.path;
    ShowStatus();
    ++Counts.checked;
    const std::optional<std::string> digest = digests.Get(i);
    if (digest && *digest == entry.digest) {
      RemoveStaleDownload(local_paths[i], entry.path, listed);
    } else {
      if (!entry.download_size) {
        ReportFailure(reasons::BadLine(lines[i].text, Utf8ToCp1251("размер файла не число")));
        continue;
      }
      Queue.push_back(entry);
      ++Counts.queued;
    }
  }
  ProgressValue = 0;
  SetTotalProgress();
  StatusText.clear();
  ShowStatus();
}

// The download of a file that is in place is left from a run that was stopped, unless the
// manifest lists it as a file of the game.
void GFilesThread::RemoveStaleDownload(const std::string& local_path, const std::string& path,
                                       const ListedFiles& listed) {
  const std::string download = local_path + std::string(kDownloadSuffix);
  if (platform::FileExists(download) && !listed.Contains(path + std::string(kDownloadSuffix))) {
    platform::RemoveFile(download);
  }
  platform::RemoveFile(ResumeRecordPath(download));
}

void GFilesThread::DownloadQueue() {
  if (Queue.empty()) {
    StatusText = Counts.failed > 0 ? texts::kUpdateFailed : std::string();
    return;
  }
  std::int64_t bytes = 0;  // the scan queued only lines whose size reads
  for (const manifest::FileEntry& entry : Queue) bytes += *entry.download_size;
  const auto files = static_cast<std::int32_t>(Queue.size());
  main_thread_.RunOnMainThread([this, files, bytes] { view_.QueueReady(files, bytes); });
  ProgressValue = static_cast<std::int32_t>(Queue.size()) - 1;
  GaugeSelector = kTotalGauge;
  SetGaugeMax();
  const unsigned workers =
      Jobs > 0 ? static_cast<unsigned>(Jobs) : std::max(1u, std::thread::hardware_concurrency());
  InstallPipeline pipeline(
      Queue.size(), [this](std::size_t i) { return Describe(Queue[i]); },
      {.workers = workers, .decoder_jobs = static_cast<int>(workers), .disk_reserve = DiskReserve});
  for (std::size_t i = 0; i < Queue.size() && CommitLine(pipeline, i); ++i) {
  }
  ProgressValue = 0;
  SetTotalProgress();
  StatusText = Counts.failed > 0 ? texts::kUpdateFailed : texts::kAllUpdated;
}

QueuedFile GFilesThread::Describe(const manifest::FileEntry& entry) const {
  const std::string url = UpdatesUrl + PercentEncode(ReplaceAll(entry.path, "\\", "/")) + ".bz2";
  return {.path = entry.path,
          .digest = entry.digest,
          .size = *entry.download_size,
          .target = BaseDir + LocalName(entry.path),
          .url = url,
          .mirrors = MirrorsOf(url)};
}

// One queued line, whose download, extraction and check the pipeline did: what that work told is
// passed on to the view, then the line is backed up and installed. False when its download failed,
// which ends the queue; any other failure fails this line only.
bool GFilesThread::CommitLine(InstallPipeline& pipeline, std::size_t index) {
  bool installed = false;
  try {
    const FileWork& work = pipeline.Take(
        index, [this](const std::vector<LineJournal::Entry>& batch) { PassOn(batch); });
    Counts.bytes += work.downloaded;
    queue_downloaded_ += work.downloaded;
    Retries.insert(Retries.end(), work.retries.begin(), work.retries.end());
    switch (work.prepared.outcome) {
      case PreparedFile::Outcome::kNotFetched:
        StatusText = texts::kUpdateFailed;
        ReportFailure(work.prepared.reason);
        return false;
      case PreparedFile::Outcome::kFailed:
        ReportFailure(work.prepared.reason);
        break;
      case PreparedFile::Outcome::kReady:
        installed = InstallFile(work.file);
        break;
    }
  } catch (const std::exception& error) {
    // Any failure of this one file, the window's included, fails the line; the others go on.
    ReportFailure(reasons::Unexpected(error.what()));
  }
  pipeline.Done();
  if (installed) {
    ++Counts.installed;
  } else {
    StatusText = texts::kUpdateFailed;
  }
  ProgressValue = static_cast<std::int32_t>(index) + 1;
  GaugeSelector = kTotalGauge;
  SetTotalProgress();
  main_thread_.RunOnMainThread(
      [this, downloaded = queue_downloaded_] { view_.QueueProgress(downloaded); });
  return true;
}

// A batch of a line's notifications goes to the main thread in one hand-off: the view carries
// them out one after the other as if each were sent on its own, and the worker's fields end as
// they would.
void GFilesThread::PassOn(const std::vector<LineJournal::Entry>& batch) {
  main_thread_.RunOnMainThread([this, &batch] {
    for (const LineJournal::Entry& entry : batch) {
      switch (entry.kind) {
        case LineJournal::Kind::kStatus:
          StatusText = entry.text;
          view_.ShowStatus(StatusText);
          break;
        case LineJournal::Kind::kGaugeMax:
          GaugeSelector = kFileGauge;
          ProgressValue = entry.value;
          view_.SetGaugeMax(GaugeSelector, ProgressValue);
          break;
        case LineJournal::Kind::kProgress:
          ProgressValue = entry.value;
          view_.SetFileProgress(ProgressValue);
          break;
      }
    }
  });
}

// The checked content takes the target's place, after the target is backed up. False, with the
// reason sent, when it could not.
bool GFilesThread::InstallFile(const QueuedFile& file) {
  if (CreateBackup == 1) {
    const std::string backup = BaseDir + "backup" + kSeparator + LocalName(file.path);
    if (!platform::DirectoryExists(FolderOf(backup))) platform::CreateDirectories(FolderOf(backup));
    platform::CopyFileOnto(file.target, backup);  // nothing to back up for a new file
  }
  if (!platform::RenameOnto(file.Fresh(), file.target)) {
    const int error = platform::LastErrorCode();
    platform::RemoveFile(file.Fresh());
    ReportFailure(reasons::FileFailed(Utf8ToCp1251("заменить файл"), file.path, error));
    return false;
  }
  return true;
}

std::string GFilesThread::LogStart() const {
  const char* yes_no[] = {"нет", "да"};
  return "== " + LogTimestamp() + " обновление папки " + Cp1251ToUtf8(LocalNameToCp1251(BaseDir)) +
         "\n   сервер " + WithoutCredentials(UpdatesUrl) +
         ", полная проверка: " + yes_no[FullCheck ? 1 : 0] +
         ", ревизия игрока: " + std::to_string(AtRevision) +
         ", резервные копии: " + yes_no[CreateBackup == 1 ? 1 : 0] + "\n";
}

std::string GFilesThread::LogEnd(double seconds) const {
  char took[32];
  std::snprintf(took, sizeof took, "%.1f", seconds);
  std::string text = "   ревизия списка: " + std::to_string(ManifestRevision) +
                     "; проверено файлов: " + std::to_string(Counts.checked) +
                     ", в очереди: " + std::to_string(Counts.queued) +
                     ", установлено: " + std::to_string(Counts.installed) +
                     ", не удалось: " + std::to_string(Counts.failed) + "; скачано " +
                     std::to_string(Counts.bytes) + " байт за " + took + " с\n";
  for (const std::string& retry : Retries) text += "   повтор: " + Cp1251ToUtf8(retry) + "\n";
  for (const std::string& reason : FailureReasons) {
    text += "   причина: " + Cp1251ToUtf8(reason) + "\n";
  }
  return text + "   итог: " + (StatusText.empty() ? "нечего обновлять" : Cp1251ToUtf8(StatusText)) +
         "\n";
}

}  // namespace tolvane
