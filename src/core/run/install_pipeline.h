#pragma once
// The install of the queued files, worked ahead of the update worker: the downloads on
// `downloads` threads of the pipeline's, each file begun in queue order (a file fetched once more,
// see NextStep, before any file not yet begun) and its download then under way beside the
// others', each thread over a connection of its own; extractions and digest checks on `workers`
// threads (the run's --jobs, by default one per core) into files beside their targets. The update
// worker takes the files in queue order and commits them; what a file's work told reaches it as the
// work went, so the view sees what a one-at-a-time install shows. Work ahead is bounded in files
// and in bytes on disk; a file waits while an earlier one not yet committed may use one of its
// names. The first download that fails, or a file that cannot be described, ends the first
// downloads; the files begun before it may still be fetched once more. A file to fetch once more
// waits for a first download already under way. Destroying the pipeline stops its work
// promptly and removes what was made for files not committed (a failed download's partial .bz2
// stays, for the next run).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bzip2/extraction.h"
#include "run/line_journal.h"
#include "run/queued_file.h"

namespace tolvane {

struct InstallOptions {
  // Extraction threads; 1: one file at a time, nothing worked ahead.
  unsigned workers = 1;
  // Download threads: files downloaded at once, within the look-ahead (so one when `workers` is 1).
  unsigned downloads = 1;
  // Decoding threads of one large .bz2, shared among the extractions running when it starts.
  int decoder_jobs = 1;
  // Bytes downloaded and extracted for files not yet committed, past which no later file starts.
  std::int64_t bytes_ahead = std::int64_t{256} << 20;
};

class InstallPipeline {
 public:
  // Starts at once: `describe(i)` gives queued file i of `count`, on the download thread.
  InstallPipeline(std::size_t count, std::function<QueuedFile(std::size_t)> describe,
                  InstallOptions options);
  ~InstallPipeline();
  InstallPipeline(const InstallPipeline&) = delete;
  InstallPipeline& operator=(const InstallPipeline&) = delete;

  // Update worker: passes the entries of file i's work to `pass` as they come, running `tick` as
  // it waits for them, then gives the file and how its work ended. Files are taken in order, each
  // once, and each is Done() before the next is taken. When `pass` or `tick` throws, the file's
  // work is stopped and the error goes on.
  const FileWork& Take(std::size_t i, const LineJournal::Pass& pass,
                       const LineJournal::Tick& tick = {});
  // Update worker: the file taken is committed, or given up; what is left of its work files is
  // removed, and it no longer counts ahead.
  void Done();

 private:
  // A downloads' thread: first downloads of the files it begins, then the downloads once more that
  // files begun still ask for.
  void Downloads();
  void FirstDownloads();
  // Describes the next file and puts it in the window, in queue order whichever thread asks; null
  // once the first downloads are over.
  FileWork* BeginNext();
  // No file is begun any more: one failed, or could not be described.
  void EndFirstDownloads();
  // File i, whose description failed, ends the downloads with `reason` once it is next.
  void Undescribed(std::size_t i, Reason reason);
  // Waits under `lock` until `ready` (true) or the pipeline stops (false), doing meanwhile the
  // downloads once more that extractions ask for.
  bool AwaitFetchingAgain(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
  // Runs the work's fetches; then hands it to the extractions (first in line when `again`), or
  // closes its journal when its outcome stands. False when its download failed, which ends the
  // downloads; the work may be gone by then.
  bool Fetch(FileWork& work, bool again);
  void Extractions();
  bool MayStart(const QueuedFile& file, std::size_t i) const;
  void Wrote(FileWork& work, std::int64_t bytes);
  void Undo(FileWork& work);

  const std::size_t count_;
  const std::function<QueuedFile(std::size_t)> describe_;
  const InstallOptions options_;
  const std::size_t files_ahead_;

  mutable std::mutex mutex_;
  // Each waits for what concerns it alone, so that a change wakes only who it is news to: the
  // downloads' thread for room in the window, a file to fetch again or the extractions' end; one
  // extraction for each file downloaded; the update worker for the file it takes.
  std::condition_variable downloads_wake_;
  std::condition_variable extractions_wake_;
  std::condition_variable taker_wake_;
  // The files begun and not Done, from file number first_ on.
  std::deque<std::unique_ptr<FileWork>> window_;
  std::size_t first_ = 0;
  std::atomic<std::int64_t> bytes_ahead_{0};  // written by the files in the window
  std::deque<FileWork*> downloaded_;          // waiting for their extraction, in order
  std::deque<FileWork*> fetch_again_;         // made short of their content, to be fetched again
  int extracting_ = 0;
  bool stopping_ = false;
  bool first_downloads_over_ = false;

  // Held while a file is described and put in the window, so that files enter it in queue order.
  std::mutex begin_mutex_;
  std::size_t next_ = 0;  // the next file to begin

  std::vector<std::thread> downloads_;
  std::vector<std::thread> extractions_;
};

}  // namespace tolvane
