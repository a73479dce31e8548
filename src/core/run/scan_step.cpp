#include "run/scan_step.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "digest/digest_prefetch.h"
#include "manifest/manifest.h"
#include "platform/files.h"
#include "platform/path.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "transfer/resume_record.h"
#include "util/hex.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

// The run's own files that a stopped run may have left in the game's folders (downloads, their
// records, extracted files), found with one listing per folder: a look per file would cost a
// client of 200,000 small files more than hashing them.
class LeftWorkFiles {
 public:
  // Whether the folder of `path` holds any work file: in most it holds none, and nothing more is
  // looked at. Lines come in folder order, so the last folder's listing is kept at hand.
  bool AnyBeside(const std::string& path) { return !ListingOf(path).empty(); }
  bool Has(const std::string& path) {
    const std::unordered_set<std::string>& names = ListingOf(path);
    return !names.empty() && names.contains(path.substr(platform::FolderPartLength(path)));
  }

 private:
  const std::unordered_set<std::string>& ListingOf(const std::string& path) {
    const std::string_view folder(path.data(), platform::FolderPartLength(path));
    if (last_ == nullptr || folder != last_folder_) {
      last_folder_.assign(folder);
      auto listed = by_folder_.find(last_folder_);
      if (listed == by_folder_.end()) {
        listed = by_folder_.emplace(last_folder_, WorkFilesIn(last_folder_)).first;
      }
      last_ = &listed->second;
    }
    return *last_;
  }

  static std::unordered_set<std::string> WorkFilesIn(const std::string& folder) {
    std::unordered_set<std::string> names;
    for (std::string& name : platform::ListFolder(folder, [](std::string_view name) {
           return name.ends_with(kDownloadSuffix) || name.ends_with(kResumeSuffix) ||
                  name.ends_with(kFreshSuffix);
         })) {
      names.insert(std::move(name));
    }
    return names;
  }

  std::unordered_map<std::string, std::unordered_set<std::string>> by_folder_;
  std::string last_folder_;
  const std::unordered_set<std::string>* last_ = nullptr;  // by_folder_'s, which keeps it in place
};

// Whatever a stopped run left beside a file: its extracted file; and, once the file is in place,
// its download and the download's record, unless the manifest lists the download's name as a file
// of the game.
void RemoveLeftFresh(const std::string& local_path, LeftWorkFiles& left) {
  if (!left.AnyBeside(local_path)) return;
  const std::string fresh = local_path + std::string(kFreshSuffix);
  if (left.Has(fresh)) platform::RemoveFile(fresh);
}

void RemoveStaleDownload(const std::string& local_path, const std::string& path,
                         ListedDownloads& listed, LeftWorkFiles& left) {
  if (!left.AnyBeside(local_path)) return;
  const std::string download = local_path + std::string(kDownloadSuffix);
  if (left.Has(download) && !listed.Contains(path + std::string(kDownloadSuffix))) {
    platform::RemoveFile(download);
  }
  if (const std::string record = ResumeRecordPath(download); left.Has(record)) {
    platform::RemoveFile(record);
  }
}

// True when a manifest line may name a file under a download's name ("<path>.bz2|digest|size"):
// only those lines are parsed for the listed download names.
bool MayNameADownload(std::string_view text) {
  constexpr std::string_view kMark = ".bz2|";
  for (std::size_t at = text.find('|'); at != std::string_view::npos; at = text.find('|', at + 1)) {
    if (at < kMark.size() - 1) continue;
    const std::string_view before = text.substr(at - (kMark.size() - 1), kMark.size() - 1);
    if (std::equal(before.begin(), before.end(), kMark.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 0x20) : a) == b;
        })) {
      return true;
    }
  }
  return false;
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
  // The clock is read every few lines only: reading it costs about what checking a line does.
  bool Due() const {
    if (pending_.size() >= kMostPending) return true;
    return pending_.size() % kLinesPerLook == 0 && Clock::now() - last_pass_ >= kPassEvery;
  }
  void Pass() {
    if (!pending_.empty()) run_.PassScanLines(pending_);
    pending_.clear();
    last_pass_ = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMostPending = 1024;
  static constexpr std::size_t kLinesPerLook = 32;
  static constexpr std::chrono::milliseconds kPassEvery{20};
  RunContext& run_;
  std::vector<RunContext::ScanLine> pending_;
  Clock::time_point last_pass_ = Clock::now();
};

// A batch of a section's lines, from line `first` on, with the local path of each file it names
// (empty where the line names none the scan may look at).
struct Batch {
  std::vector<manifest::FileLine> lines;
  std::vector<std::string> local_paths;
  std::size_t first = 0;
};

Batch Prepare(RunContext& run, std::vector<manifest::FileLine>&& lines, std::size_t first,
              LeftWorkFiles& left) {
  Batch batch{.lines = std::move(lines), .local_paths = {}, .first = first};
  batch.local_paths.reserve(batch.lines.size());
  for (const manifest::FileLine& line : batch.lines) {
    const bool usable = line.entry && !LeavesGameFolder(line.entry->path);
    batch.local_paths.push_back(usable ? run.state.base_dir + LocalName(line.entry->path)
                                       : std::string());
    if (usable) RemoveLeftFresh(batch.local_paths.back(), left);
  }
  return batch;
}

// The digests of the lines in their order, taken from the hashing many at a time: a lock per
// line would make the hashing threads wait on the scan. Before it waits for the hashing, the lines
// told so far go to the view.
class DigestsInOrder {
 public:
  DigestsInOrder(DigestPrefetcher& digests, ScanLines& told) : digests_(digests), told_(told) {}
  // The digest of line `number`, the one after the last asked for.
  std::optional<MD5Digest> Next(std::size_t number) {
    if (at_ == known_.size()) {
      known_.clear();
      at_ = 0;
      if (digests_.TakeKnown(number, known_) == 0) {
        told_.Pass();
        known_.push_back(digests_.Get(number));
      }
    }
    return std::move(known_[at_++]);
  }

 private:
  DigestPrefetcher& digests_;
  ScanLines& told_;
  std::vector<std::optional<MD5Digest>> known_;
  std::size_t at_ = 0;
};

// Reports a batch's lines one by one, in order, with the digests hashed ahead.
void CheckBatch(RunContext& run, const Batch& batch, DigestPrefetcher& digests, ScanLines& told,
                FileQueue& queue, ListedDownloads& listed, LeftWorkFiles& left) {
  DigestsInOrder in_order(digests, told);
  // A broken line fails on its own; the others are still checked.
  const auto fail = [&run, &told](const Reason& reason) {
    told.Pass();
    run.ReportFailure(reason);
  };
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const std::size_t number = batch.first + i;
    // Every line has its place in the hashing, a line of no file too (it is not hashed).
    const std::optional<MD5Digest> digest = in_order.Next(number);
    const std::optional<manifest::FileEntry>& entry = batch.lines[i].entry;
    if (batch.local_paths[i].empty()) {  // a line Prepare found of no file the scan may look at
      told.Add(number, std::string());
      fail(reasons::BadLine(batch.lines[i].text,
                            entry ? LineFault::kPathOutsideGame : LineFault::kTooFewFields));
      continue;
    }
    told.Add(number, texts::kChecking + entry->path);
    ++run.results.checked;
    if (told.Due()) told.Pass();
    if (digest && IsHexOf(entry->digest, *digest)) {
      RemoveStaleDownload(batch.local_paths[i], entry->path, listed, left);
    } else if (!entry->download_size) {
      fail(reasons::BadLine(batch.lines[i].text, LineFault::kSizeNotANumber));
    } else {
      queue.Add(batch.lines[i], digest);
      ++run.results.queued;
    }
  }
  digests.Forget(batch.first + batch.lines.size());
  told.Pass();
}

}  // namespace

// The files are hashed ahead on every core: a batch is handed to the hashing before the one
// before it is reported, so that the hashing goes on while the manifest's next lines are read.
void CheckFileList(RunContext& run, ManifestReader& manifest, std::string_view section,
                   FileQueue& queue, ListedDownloads& listed) {
  std::size_t first = 0;
  LeftWorkFiles left;
  DigestPrefetcher digests;
  ScanLines told(run);
  std::optional<Batch> waiting;
  manifest.ReadFiles(section, kScanBatch,
                     [&](std::size_t total, std::vector<manifest::FileLine>&& lines) {
                       if (first == 0) {
                         run.ShowStatus(texts::kCheckingFiles);
                         run.state.gauge_selector = RunState::kTotalGauge;
                         run.state.progress_value = static_cast<std::int32_t>(total) - 1;
                         run.SetGaugeMax();
                       }
                       Batch batch = Prepare(run, std::move(lines), first, left);
                       first += batch.lines.size();
                       digests.Add(batch.local_paths);
                       if (waiting) CheckBatch(run, *waiting, digests, told, queue, listed, left);
                       waiting = std::move(batch);
                     });
  if (waiting) CheckBatch(run, *waiting, digests, told, queue, listed, left);
  if (first == 0) return;  // a missing section
  run.state.progress_value = 0;
  run.SetTotalProgress();
  run.ShowStatus(std::string());
}

bool ListedDownloads::Contains(std::string_view path) {
  if (!listed_) {
    ListedFiles listed;
    for (const std::string_view section :
         {manifest::kCriticalFilesSection, manifest::kNormalFilesSection}) {
      manifest_.ReadFiles(
          section, kScanBatch,
          [&listed](std::size_t, std::vector<manifest::FileLine>&& lines) { listed.Add(lines); },
          MayNameADownload);
    }
    listed_ = std::move(listed);
  }
  return listed_->Contains(path);
}

}  // namespace tolvane
