#include "run/scan_step.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "codec/digest_prefetch.h"
#include "manifest/manifest.h"
#include "platform/files.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "transfer/resume_record.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

// The download of a file that is in place is left from a run that was stopped, unless the
// manifest lists it as a file of the game.
void RemoveStaleDownload(const std::string& local_path, const std::string& path,
                         const ListedFiles& listed) {
  const std::string download = local_path + std::string(kDownloadSuffix);
  if (platform::FileExists(download) && !listed.Contains(path + std::string(kDownloadSuffix))) {
    platform::RemoveFile(download);
  }
  platform::RemoveFile(ResumeRecordPath(download));
}

// Lines read and hashed ahead at a time: large enough that the hashing threads rarely wait at a
// batch's end, small enough that a section of half a million lines is never held whole.
constexpr std::size_t kScanBatch = 8192;

// The scan's lines reach the view in hand-offs of many lines: one main-thread round trip per file
// would cost more than hashing a small file. A hand-off goes at least every kPassEvery, and before
// anything else is told or the scan waits for a digest, so the view never lags behind the scan.
class ScanLines {
 public:
  explicit ScanLines(RunContext& run) : run_(run) {}
  void Add(std::size_t index, std::string status) {
    pending_.push_back({static_cast<std::int32_t>(index), std::move(status)});
  }
  bool Due() const {
    return pending_.size() >= kMostPending || Clock::now() - last_pass_ >= kPassEvery;
  }
  void Pass() {
    if (!pending_.empty()) run_.PassScanLines(pending_);
    pending_.clear();
    last_pass_ = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMostPending = 1024;
  static constexpr std::chrono::milliseconds kPassEvery{20};
  RunContext& run_;
  std::vector<RunContext::ScanLine> pending_;
  Clock::time_point last_pass_ = Clock::now();
};

// Checks one batch of lines, the first of which is line `first` of its section.
void CheckBatch(RunContext& run, std::vector<manifest::FileLine>&& lines, std::size_t first,
                FileQueue& queue, const ListedFiles& listed) {
  // The files are hashed ahead on every core; the lines are still reported one by one, in order.
  std::vector<std::string> local_paths;
  local_paths.reserve(lines.size());
  for (const manifest::FileLine& line : lines) {
    const bool usable = line.entry && !LeavesGameFolder(line.entry->path);
    local_paths.push_back(usable ? run.state.base_dir + LocalName(line.entry->path)
                                 : std::string());
    // A run that was killed may have left its extracted file beside the target.
    if (usable) platform::RemoveFile(local_paths.back() + std::string(kFreshSuffix));
  }
  DigestPrefetcher digests(local_paths);
  ScanLines told(run);
  // A broken line fails on its own; the others are still checked.
  const auto fail = [&run, &told](const Reason& reason) {
    told.Pass();
    run.ReportFailure(reason);
  };

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<manifest::FileEntry>& entry = lines[i].entry;
    if (!entry || LeavesGameFolder(entry->path)) {
      told.Add(first + i, std::string());
      fail(reasons::BadLine(lines[i].text,
                            entry ? LineFault::kPathOutsideGame : LineFault::kTooFewFields));
      continue;
    }
    told.Add(first + i, texts::kChecking + entry->path);
    ++run.results.checked;
    if (told.Due() || !digests.Ready(i)) told.Pass();
    const std::optional<std::string> digest = digests.Get(i);
    if (digest && *digest == entry->digest) {
      RemoveStaleDownload(local_paths[i], entry->path, listed);
    } else if (!entry->download_size) {
      fail(reasons::BadLine(lines[i].text, LineFault::kSizeNotANumber));
    } else {
      queue.emplace_back(*entry);
      ++run.results.queued;
    }
  }
  told.Pass();
}

}  // namespace

void CheckFileList(RunContext& run, ManifestReader& manifest, std::string_view section,
                   FileQueue& queue, const ListedFiles& listed) {
  const std::size_t count = manifest.CountLines(section);
  if (count == 0) return;
  run.ShowStatus(texts::kCheckingFiles);
  run.state.gauge_selector = RunState::kTotalGauge;
  run.state.progress_value = static_cast<std::int32_t>(count) - 1;
  run.SetGaugeMax();
  std::size_t first = 0;
  manifest.ReadFiles(section, kScanBatch, [&](std::vector<manifest::FileLine>&& lines) {
    const std::size_t size = lines.size();
    CheckBatch(run, std::move(lines), first, queue, listed);
    first += size;
  });
  run.state.progress_value = 0;
  run.SetTotalProgress();
  run.ShowStatus(std::string());
}

ListedFiles ListedDownloadNames(ManifestReader& manifest) {
  ListedFiles listed;
  for (const std::string_view section :
       {manifest::kCriticalFilesSection, manifest::kNormalFilesSection}) {
    manifest.ReadFiles(section, kScanBatch,
                       [&listed](std::vector<manifest::FileLine>&& lines) { listed.Add(lines); });
  }
  return listed;
}

}  // namespace tolvane
