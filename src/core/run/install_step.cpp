#include "run/install_step.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "run/delta_step.h"
#include "run/install_pipeline.h"
#include "run/queue_bytes.h"
#include "run/run_downloads.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "util/local_path.h"
#include "util/misc.h"

namespace tolvane {
namespace {

const std::string kSeparator(1, platform::kPathSeparator);

// The checked content takes the target's place, after the target is backed up. False, with the
// reason sent, when it could not.
bool InstallFile(RunContext& run, const QueuedFile& file) {
  if (run.options.create_backup) {
    // A link planted at a folder of the backups would take the copy to a file outside the game
    // folder (a file planted as a link is replaced by the copy, never written through).
    const std::string folders =
        "backup\\" + file.path.substr(0, platform::FolderPartLength(file.path));
    if (const std::optional<std::string> link = LinkOnTheWay(run.state.base_dir, folders)) {
      platform::RemoveFile(file.Fresh());
      run.ReportFailure(reasons::LinkInTheWay(FileAction::kBackUp, file.path, *link));
      return false;
    }
    const std::string backup = run.state.base_dir + "backup" + kSeparator + LocalName(file.path);
    if (!platform::DirectoryExists(FolderOf(backup))) platform::CreateDirectories(FolderOf(backup));
    platform::CopyFileOnto(file.target, backup);  // nothing to back up for a new file
  }
  if (!platform::RenameOnto(file.Fresh(), file.target)) {
    const int error = platform::LastErrorCode();
    platform::RemoveFile(file.Fresh());
    run.ReportFailure(reasons::FileFailed(FileAction::kReplace, file.path, error));
    return false;
  }
  return true;
}

QueuedFile Describe(RunContext& run, const manifest::FileEntry& entry,
                    std::shared_ptr<const delta::DeltaPlan> plan, QueueBytes& queue_bytes) {
  const std::string url =
      run.options.updates_url + PercentEncode(ReplaceAll(entry.path, "\\", "/")) + ".bz2";
  return {.path = entry.path,
          .digest = entry.digest,
          .size = *entry.download_size,
          .target = run.state.base_dir + LocalName(entry.path),
          .url = url,
          .mirrors = MirrorsOf(run.options, url),
          .disk = &run.disk,
          .servers = &run.servers,
          .queue = &queue_bytes,
          .delta = std::move(plan)};
}

// Files in a row that a server refused with the same answer, past which the rest of the queue is
// not asked for: a tree the server does not have (a wrong UpdatesUrl, a half-published tree) would
// otherwise cost a request and a reason per file.
constexpr std::int32_t kSameRefusalsInARow = 50;

// The server's refusals of one kind in a row (an error status answered for whole files).
class RefusalStreak {
 public:
  // Notes how a line ended (its reason, or none when it installed); true when the streak is long
  // enough to stop asking.
  bool Note(const Reason* failure) {
    if (failure == nullptr || failure->http_status < 400) {
      count_ = 0;
      return false;
    }
    if (count_ == 0 || failure->kind != last_.kind || failure->http_status != last_.http_status) {
      count_ = 0;
      last_ = *failure;
    }
    return ++count_ >= kSameRefusalsInARow;
  }
  const Reason& Last() const { return last_; }
  std::int32_t Count() const { return count_; }

 private:
  std::int32_t count_ = 0;
  Reason last_;
};

// Tells the view the queue's count as the downloads go: when it changed, a few times a second.
class QueueReport {
 public:
  QueueReport(RunContext& run, const QueueBytes& bytes) : run_(run), bytes_(bytes) {}

  // `now_or_never`: whatever the time, as each line ends.
  void Tell(bool now_or_never = false) {
    const auto now = std::chrono::steady_clock::now();
    if (!now_or_never && now - last_ < kEvery) return;
    const QueueCount count = bytes_.Read();
    if (count == told_) return;
    last_ = now;
    told_ = count;
    run_.QueueProgress(count);
  }

 private:
  static constexpr std::chrono::milliseconds kEvery{100};
  RunContext& run_;
  const QueueBytes& bytes_;
  QueueCount told_;
  std::chrono::steady_clock::time_point last_{};
};

// One queued line, whose download, extraction and check the pipeline did: what that work told is
// passed on to the view, then the line is backed up and installed. False when its download failed,
// or the server refused it as it refused the lines before, which ends the queue; any other failure
// fails this line only.
bool CommitLine(RunContext& run, InstallPipeline& pipeline, std::size_t index, QueueReport& report,
                RefusalStreak& streak) {
  bool installed = false;
  try {
    const FileWork& work = pipeline.Take(
        index,
        [&run, &report](const std::vector<LineJournal::Entry>& batch) {
          run.PassOn(batch);
          report.Tell();
        },
        [&run, &report] {
          run.CheckStop();  // also while a download brings nothing
          report.Tell();
        });
    run.results.bytes += work.downloaded;
    if (!work.parts_note.empty()) run.results.NotePartsLine(work.parts_note);
    for (const std::string& retry : work.retries) run.results.NoteRetry(retry);
    switch (work.prepared.outcome) {
      case PreparedFile::Outcome::kNotFetched:
        run.state.status_text = texts::kUpdateFailed;
        run.ReportFailure(work.prepared.reason);
        return false;
      case PreparedFile::Outcome::kFailed:
        run.ReportFailure(work.prepared.reason);
        if (streak.Note(&work.prepared.reason)) {
          run.state.status_text = texts::kUpdateFailed;
          return false;
        }
        break;
      case PreparedFile::Outcome::kReady:
        streak.Note(nullptr);
        installed = InstallFile(run, work.file);
        break;
    }
  } catch (const ERunStopped&) {
    throw;
  } catch (const std::exception& error) {
    // Any failure of this one file, the window's included, fails the line; the others go on.
    run.ReportFailure(reasons::Unexpected(error));
  }
  pipeline.Done();
  if (installed) {
    ++run.results.installed;
  } else {
    run.state.status_text = texts::kUpdateFailed;
  }
  run.state.progress_value = static_cast<std::int32_t>(index) + 1;
  run.state.gauge_selector = RunState::kTotalGauge;
  run.SetTotalProgress();
  report.Tell(true);
  return true;
}

// Files downloaded at once, each over a connection of its own: on a line with a round trip of
// tens of milliseconds, one file after another spends more time waiting for answers than
// receiving (2,000 small files over 30 ms: 15.4 s at four at once, 7.8 s at eight, as curl with
// eight connections). Four for now: at eight, two busy cores kept the tests' servers from sending
// for longer than the tests' one-second stall limit, which wants looking into before raising it.
constexpr unsigned kDownloadsAtOnce = 4;

}  // namespace

void DownloadQueue(RunContext& run, const FileQueue& queue) {
  if (queue.empty()) {
    run.state.status_text = run.results.failed > 0 ? texts::kUpdateFailed : std::string();
    return;
  }
  const DeltaPlans plans = PlanDeltas(run, queue);
  // What is to be downloaded: a file's planned parts, or its .bz2 (the scan queued only lines
  // whose size reads).
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    bytes += plans[i] ? static_cast<std::int64_t>(plans[i]->fetch.bytes) : queue.DownloadSize(i);
  }
  const auto files = static_cast<std::int32_t>(queue.size());
  run.QueueReady(files, bytes);
  run.state.progress_value = static_cast<std::int32_t>(queue.size()) - 1;
  run.state.gauge_selector = RunState::kTotalGauge;
  run.SetGaugeMax();
  const unsigned workers =
      run.options.jobs > 0 ? static_cast<unsigned>(run.options.jobs) : platform::UsableCores();
  QueueBytes queue_bytes(bytes);
  QueueReport report(run, queue_bytes);
  InstallPipeline pipeline(queue.size(),
                           [&run, &queue, &plans, &queue_bytes](std::size_t i) {
                             return Describe(run, queue.Entry(i), plans[i], queue_bytes);
                           },
                           {.workers = workers,
                            .downloads = kDownloadsAtOnce,
                            .decoder_jobs = static_cast<int>(workers)});
  RefusalStreak streak;
  std::size_t i = 0;
  while (i < queue.size() && CommitLine(run, pipeline, i, report, streak)) ++i;
  run.results.queue_bytes = queue_bytes.Read().done;
  if (streak.Count() >= kSameRefusalsInARow && i + 1 < queue.size()) {
    run.ReportFailure(reasons::ServerKeepsRefusing(
        streak.Last(), streak.Count(), static_cast<std::int64_t>(queue.size() - i - 1)));
  }
  run.state.progress_value = 0;
  run.SetTotalProgress();
  run.state.status_text = run.results.failed > 0 ? texts::kUpdateFailed : texts::kAllUpdated;
}

}  // namespace tolvane
