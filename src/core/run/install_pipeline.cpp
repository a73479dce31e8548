#include "run/install_pipeline.h"

#include <algorithm>
#include <utility>

#include "manifest/game_paths.h"
#include "platform/files.h"
#include "platform/http.h"
#include "texts/failure_reasons.h"
#include "transfer/resume_record.h"

namespace tolvane {
namespace {

// Files a worker may be ahead of the commits. Small files take a few milliseconds each: with fewer
// in hand, a commit that waits for the main thread's turn on a busy core left the extractions idle
// (two cores, 2,000 small files: 1.75 of 2 cores busy at two files a worker, 1.96 at eight).
constexpr std::size_t kFilesAheadPerWorker = 8;

}  // namespace

InstallPipeline::InstallPipeline(std::size_t count, std::function<QueuedFile(std::size_t)> describe,
                                 InstallOptions options)
    : count_(count),
      describe_(std::move(describe)),
      options_(options),
      files_ahead_(options.workers <= 1 ? 0 : kFilesAheadPerWorker * options.workers) {
  const unsigned downloads = options.workers <= 1 ? 1 : std::max(1u, options.downloads);
  for (unsigned i = 0; i < downloads; ++i) {
    downloads_.emplace_back([this] {
      Downloads();
      platform::ReleaseThreadHttpState();
    });
  }
  for (unsigned i = 0; i < std::max(1u, options.workers); ++i) {
    extractions_.emplace_back([this] { Extractions(); });
  }
}

InstallPipeline::~InstallPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (const auto& work : window_) work->stop = true;
  }
  downloads_wake_.notify_all();
  extractions_wake_.notify_all();
  taker_wake_.notify_all();
  for (std::thread& thread : downloads_) thread.join();
  for (std::thread& thread : extractions_) thread.join();
  for (const auto& work : window_) Undo(*work);
}

// File i starts when every file before it is committed, or else when it is within the look-ahead
// in files and bytes and no file before it that is not committed may use one of its names.
bool InstallPipeline::MayStart(const QueuedFile& file, std::size_t i) const {
  if (i == first_) return true;
  if (i - first_ > files_ahead_) return false;
  if (bytes_ahead_.load() + file.size > options_.bytes_ahead) return false;
  return std::none_of(window_.begin(), window_.end(), [&file](const auto& earlier) {
    return MayShareFiles(earlier->file.path, file.path);
  });
}

void InstallPipeline::Downloads() {
  FirstDownloads();
  // A file begun may ask for a download once more until its extraction is over, the first download
  // that failed notwithstanding: the files before it are still installed.
  std::unique_lock<std::mutex> lock(mutex_);
  AwaitFetchingAgain(lock, [this] { return downloaded_.empty() && extracting_ == 0; });
}

void InstallPipeline::FirstDownloads() {
  while (FileWork* work = BeginNext()) {
    if (!Fetch(*work, false)) return EndFirstDownloads();
  }
}

FileWork* InstallPipeline::BeginNext() {
  std::lock_guard<std::mutex> in_order(begin_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (first_downloads_over_ || next_ == count_) return nullptr;
  }
  const std::size_t i = next_++;
  QueuedFile file;
  try {
    file = describe_(i);
  } catch (const ERunFailure& failure) {
    Undescribed(i, failure.reason);
    return nullptr;
  } catch (const std::exception& error) {
    // A file that cannot even be described is not fetched: it ends the downloads as a failed
    // download does, in its turn, with the reason.
    Undescribed(i, reasons::Unexpected(error));
    return nullptr;
  }
  FileWork* work = nullptr;
  bool first_in_window = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!AwaitFetchingAgain(lock, [&] { return first_downloads_over_ || MayStart(file, i); }) ||
        first_downloads_over_) {
      return nullptr;
    }
    first_in_window = window_.empty();
    work = window_.emplace_back(std::make_unique<FileWork>(std::move(file))).get();
  }
  // The update worker waits to take a file only while none is begun: what its download tells is
  // news from its first byte, not once it is over.
  if (first_in_window) taker_wake_.notify_one();
  return work;
}

void InstallPipeline::EndFirstDownloads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first_downloads_over_ = true;
  }
  downloads_wake_.notify_all();
}

void InstallPipeline::Undescribed(std::size_t i, Reason reason) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!AwaitFetchingAgain(lock, [&] { return i == first_; })) return;
    FileWork& work = *window_.emplace_back(std::make_unique<FileWork>(QueuedFile{}));
    work.prepared = {.outcome = PreparedFile::Outcome::kNotFetched, .reason = std::move(reason)};
    work.journal.Close();
    first_downloads_over_ = true;
  }
  taker_wake_.notify_one();
  downloads_wake_.notify_all();
}

// A file to be fetched once more is before every file not yet begun, and its commit holds up the
// later ones: it goes first. Waiting for `ready` alone would hang where `ready` needs that commit.
bool InstallPipeline::AwaitFetchingAgain(std::unique_lock<std::mutex>& lock,
                                         const std::function<bool()>& ready) {
  for (;;) {
    downloads_wake_.wait(lock, [&] { return stopping_ || !fetch_again_.empty() || ready(); });
    if (stopping_) return false;
    if (fetch_again_.empty()) return true;
    FileWork* work = fetch_again_.front();
    fetch_again_.pop_front();
    lock.unlock();
    Fetch(*work, true);
    lock.lock();
  }
}

bool InstallPipeline::Fetch(FileWork& work, bool again) {
  bool make = false;
  try {
    make = DownloadSteps(work, [this, &work](std::int64_t bytes) { Wrote(work, bytes); });
  } catch (const WorkStopped&) {
    // Stopped by Take or the destructor, which undo it.
  }
  // Read before the work is handed on: once its journal is closed, its commit may end it.
  const bool fetched = work.prepared.outcome != PreparedFile::Outcome::kNotFetched;
  if (!make) work.journal.Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (make && again) downloaded_.push_front(&work);
    if (make && !again) downloaded_.push_back(&work);
  }
  if (make) extractions_wake_.notify_one();
  return fetched;
}

void InstallPipeline::Extractions() {
  for (;;) {
    FileWork* work = nullptr;
    int jobs = 1;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      extractions_wake_.wait(lock, [this] { return stopping_ || !downloaded_.empty(); });
      if (stopping_) return;
      work = downloaded_.front();
      downloaded_.pop_front();
      ++extracting_;
      // A large file extracted alone is decoded on every core; beside others, on its share.
      jobs = std::max(1, options_.decoder_jobs / extracting_);
    }
    bool stopped = false;
    try {
      ExtractionStep(*work, jobs, [this, work](std::int64_t bytes) { Wrote(*work, bytes); });
    } catch (const WorkStopped&) {
      // Stopped by Take or the destructor, which undo it.
      stopped = true;
    }
    // The downloads stay on their own thread: a file fetched once more goes back to it.
    const bool again = !stopped && NextStep(work->route) == InstallStep::kFetchAgain;
    if (!again) work->journal.Close();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (again) fetch_again_.push_back(work);
      --extracting_;
    }
    downloads_wake_.notify_all();
  }
}

void InstallPipeline::Wrote(FileWork& work, std::int64_t bytes) {
  work.on_disk += bytes;
  bytes_ahead_ += bytes;
}

const FileWork& InstallPipeline::Take(std::size_t i, const LineJournal::Pass& pass,
                                      const LineJournal::Tick& tick) {
  FileWork* work = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    taker_wake_.wait(lock, [&] { return i < first_ + window_.size(); });
    work = window_[i - first_].get();
  }
  try {
    work->journal.Drain(pass, tick);
  } catch (...) {
    work->stop = true;
    work->journal.AwaitClosed();
    throw;
  }
  return *work;
}

void InstallPipeline::Done() {
  FileWork* work = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work = window_.front().get();
  }
  // Undone while it still holds its place, so that no later file of the same names starts first.
  Undo(*work);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_ahead_ -= work->on_disk;
    window_.pop_front();
    ++first_;
  }
  downloads_wake_.notify_all();
}

// Removes what the work made and did not hand on: an extracted file not committed, and a download
// not extracted, unless it is the partial file of a failed or refused download, which the next
// run takes up.
void InstallPipeline::Undo(FileWork& work) {
  if (work.made.fresh) platform::RemoveFile(work.file.Fresh());
  const bool keep =
      work.prepared.outcome == PreparedFile::Outcome::kNotFetched || work.made.keep_download;
  if (work.made.download && !keep) RemovePartialDownload(work.file.Download());
}

}  // namespace tolvane
