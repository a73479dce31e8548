#include "run/queued_file.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "bzip2/bzip2_stream.h"
#include "bzip2/extraction.h"
#include "digest/md5.h"
#include "log/run_log.h"
#include "manifest/game_paths.h"
#include "platform/files.h"
#include "run/gauge_scale.h"
#include "run/install_route.h"
#include "run/parts_file.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "transfer/resume_record.h"
#include "transfer/transfers.h"
#include "util/local_path.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// True when a file stands where a folder of `folder` (or the folder itself) should be.
bool FileInTheWay(std::string folder) {
  while (!folder.empty()) {
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    if (platform::FileExists(folder)) return true;
    if (platform::DirectoryExists(folder)) return false;
    folder = FolderOf(folder);
  }
  return false;
}

void MakeFolderOf(const QueuedFile& file) {
  const std::string folder = FolderOf(file.target);
  if (platform::DirectoryExists(folder) || platform::CreateDirectories(folder)) return;
  const int error = platform::LastErrorCode();
  // Systems name a file in the way differently (Windows: a path not found); say it plainly.
  throw ERunFailure(FileInTheWay(folder)
                        ? reasons::InTheWay(FileAction::kMakeFolderFor, file.path, false)
                        : reasons::FileFailed(FileAction::kMakeFolderFor, file.path, error));
}

// Downloads the .bz2 and tells how it ended; throws ERunFailure for a failure of the file alone.
FetchResult::End Fetch(FileWork& work, const std::function<void(std::int64_t)>& wrote) {
  const QueuedFile& file = work.file;
  const GaugeScale scale(file.size);
  std::int64_t received = 0;
  FetchResult result;
  try {
    work.made.download = true;
    result = FetchFileWithRetries(
        {.url = file.url,
         .local_path = file.Download(),
         .limit = file.size,
         .resume = true,
         .mirrors = file.mirrors,
         .disk = file.disk,
         .servers = file.servers,
         .cancel = &work.stop},
        {.begun =
             [&](std::int64_t kept) {
               work.route.resumed = work.route.resumed || kept > 0;
               work.share.Holds(kept, true);
               if (kept == received) return;
               received = kept;
               work.journal.Progress(scale(received));
             },
         .after_chunk = [&](std::int32_t count) { work.Stored(count, received, scale, wrote); }},
        work.RetryHook());
    work.CheckStop();  // a download cut by the stop is no failure of the file
  } catch (const EStreamError& error) {
    throw ERunFailure(platform::DirectoryExists(file.Download())
                          ? reasons::InTheWay(FileAction::kWrite, file.path + ".bz2", true)
                          : reasons::StreamFailed(FileAction::kWrite, file.path + ".bz2",
                                                  error.SystemError(), error.what()));
  }
  work.journal.Progress(0);
  work.http_status = result.status;
  if (result.end == FetchResult::End::kTooLong) {
    // An error page past the file's size is still the server's refusal, and said as such.
    throw ERunFailure(result.status >= 400
                          ? reasons::NotExtracted(file.path, file.url, result.status, {})
                          : reasons::TooLong(file.path, file.url, file.size));
  }
  if (result.end == FetchResult::End::kDiskFloor) {
    throw ERunFailure(reasons::DiskReserveReached(file.path, file.disk ? file.disk->Floor() : 0));
  }
  if (result.end == FetchResult::End::kRefused) {
    // The server refused the rest after every try: the line fails, what came stays for a later
    // run.
    work.made.keep_download = true;
    throw ERunFailure(reasons::NotExtracted(file.path, file.url, result.status, {}));
  }
  if (result.end != FetchResult::End::kComplete) {
    work.prepared = {PreparedFile::Outcome::kNotFetched,
                     reasons::FileNotFetched(file.path, file.url, result.failure)};
  }
  return result.end;
}

// The .bz2 fetched on the route's way: the make is next when it came whole, else the outcome
// stands.
void FetchWhole(FileWork& work, const std::function<void(std::int64_t)>& wrote) {
  work.journal.Status(texts::kDownloading + work.file.path);
  work.journal.GaugeMax(GaugeScale(work.file.size)(work.file.size));
  work.share.Begin(work.file.size);
  bool complete = false;
  try {
    work.CheckStop();
    MakeFolderOf(work.file);
    complete = Fetch(work, wrote) == FetchResult::End::kComplete;
  } catch (const ERunFailure& error) {
    work.prepared = {PreparedFile::Outcome::kFailed, error.reason};
  } catch (const std::exception& error) {
    work.prepared = {PreparedFile::Outcome::kFailed, reasons::Unexpected(error)};
  }
  work.route.at = complete ? InstallRoute::At::kFetched : InstallRoute::At::kEnded;
  // A download once more comes after its turn: a failure now is the file's alone.
  if (!work.route.FirstDownload() && work.prepared.outcome == PreparedFile::Outcome::kNotFetched) {
    work.prepared.outcome = PreparedFile::Outcome::kFailed;
    RemovePartialDownload(work.file.Download());
  }
}

// An extraction that failed: its fresh file goes, and the line fails with `why`.
// `download_at_fault`: what was downloaded does not decode, rather than the local disk refused
// (full, no rights, its reserve reached, a file in the way).
void ExtractionFailed(FileWork& work, Reason why, bool download_at_fault) {
  platform::RemoveFile(work.file.Fresh());
  work.prepared = {PreparedFile::Outcome::kFailed, std::move(why)};
  work.route.at = download_at_fault ? InstallRoute::At::kBadContent : InstallRoute::At::kEnded;
}

}  // namespace

std::string QueuedFile::Download() const { return target + std::string(kDownloadSuffix); }

std::string QueuedFile::Fresh() const { return target + std::string(kFreshSuffix); }

void FileWork::CheckStop() const {
  if (stop.load(std::memory_order_relaxed)) throw WorkStopped{};
}

void FileWork::Stored(std::int32_t count, std::int64_t& received, const GaugeScale& scale,
                      const std::function<void(std::int64_t)>& wrote) {
  CheckStop();
  received += count;
  downloaded += count;
  share.Holds(received);
  wrote(count);
  journal.Progress(scale(received));
}

void FileWork::BeforeRetry(const std::string& failed, const std::string& why,
                           std::chrono::milliseconds wait) {
  retries.push_back(WithoutCredentials(failed) + ": " + why);
  constexpr std::chrono::milliseconds kSlice{50};
  for (auto left = wait; left.count() > 0; left -= kSlice) {
    CheckStop();
    std::this_thread::sleep_for(std::min(left, kSlice));
  }
  CheckStop();
}

bool DownloadSteps(FileWork& work, const std::function<void(std::int64_t)>& wrote) {
  for (;;) {
    switch (NextStep(work.route)) {
      case InstallStep::kFetchParts:
        work.CheckStop();
        FetchParts(work, wrote);
        break;
      case InstallStep::kFetchWhole:
        FetchWhole(work, wrote);
        break;
      case InstallStep::kFetchAgain:
        if (work.route.at == InstallRoute::At::kBadContent) {
          work.retries.push_back(reasons::RefetchingWhole(WithoutCredentials(work.file.url)));
        }
        RemovePartialDownload(work.file.Download());
        work.route = work.route.Again();
        break;
      case InstallStep::kMake:
        return true;
      case InstallStep::kNone:
        return false;
    }
  }
}

// The new content is extracted beside the target and checked before it may take the target's
// place, so a bad or cut download never leaves the player with a damaged or missing file.
void ExtractionStep(FileWork& work, int jobs, const std::function<void(std::int64_t)>& wrote) {
  if (work.route.way == InstallRoute::Way::kByParts) return AssembleParts(work, wrote);
  const QueuedFile& file = work.file;
  work.journal.Status(texts::kExtracting + file.path);
  MD5Digest digest;
  std::optional<GaugeScale> scale;
  try {
    work.CheckStop();
    work.made.fresh = true;
    ExtractFile(file.Download(), file.Fresh(), {.disk = file.disk, .jobs = jobs},
                {.gauge_max =
                     [&](std::int64_t maximum) {
                       scale.emplace(maximum);
                       work.journal.GaugeMax((*scale)(maximum));
                     },
                 .progress =
                     [&](std::int64_t value) {
                       work.CheckStop();
                       work.journal.Progress(scale ? (*scale)(value) : 0);
                     },
                 .written =
                     [&](std::int64_t bytes) {
                       work.CheckStop();
                       wrote(bytes);
                     }},
                &digest);
    // The extraction removed the .bz2 it read, and a download that came whole keeps no record:
    // nothing of the download is left to undo.
    work.made.download = false;
  } catch (const EExtractionLimit& limit) {
    ExtractionFailed(work, reasons::DiskReserveReached(file.path, limit.limit), false);
    return;
  } catch (const EStreamError& error) {
    // A system's code on a file that was made or written: the local disk refused.
    const bool local_disk = error.SystemError() != 0;
    ExtractionFailed(
        work,
        local_disk && !error.WhileReading()
            ? reasons::StreamFailed(FileAction::kWrite, file.path, error.SystemError(),
                                    error.what())
            : reasons::NotExtracted(file.path, file.url, work.http_status, error.what()),
        !local_disk);
    return;
  } catch (const std::exception& error) {
    ExtractionFailed(
        work, reasons::NotExtracted(file.path, file.url, work.http_status, DecodeErrorText(error)),
        true);
    return;
  }
  const std::string actual = DigestToHex(digest);
  if (actual != file.digest) {
    work.route.at = InstallRoute::At::kBadContent;
    platform::RemoveFile(file.Fresh());
    work.prepared = {PreparedFile::Outcome::kFailed,
                     reasons::DigestMismatch(file.path, actual, file.digest)};
    return;
  }
  work.route.at = InstallRoute::At::kEnded;
  work.prepared = {PreparedFile::Outcome::kReady, {}};
}

}  // namespace tolvane
