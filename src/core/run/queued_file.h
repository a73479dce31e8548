#pragma once
// One queued file's work before it takes its target's place: the download of its .bz2 and the
// extraction beside the target with the digest check. The install's threads run the steps; what a
// step tells the player goes to the file's journal, and how it ended to its FileWork.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "delta/delta_plan.h"
#include "run/gauge_scale.h"
#include "run/line_journal.h"
#include "texts/reason.h"
#include "transfer/server_standing.h"
#include "util/disk_floor.h"

namespace tolvane {

struct QueuedFile {
  std::string path;                       // as the manifest names it (Windows-1251)
  std::string digest;                     // the MD5 text the content must have
  std::int64_t size = 0;                  // of the .bz2, as the manifest says
  std::string target;                     // the local file
  std::string url;                        // of the .bz2
  std::vector<std::string> mirrors = {};  // the same .bz2 on further servers
  // The run's disk budget, which its download and its making keep to; null: no bound.
  DiskBudget* disk = nullptr;
  ServerStanding* servers = nullptr;  // the run's record of servers that failed lately
  // When the file may come by its changed parts: how (see PlanDeltas); null: it comes whole.
  std::shared_ptr<const delta::DeltaPlan> delta = nullptr;
  // The local .bz2; or, while the file comes by parts, the parts fetched.
  std::string Download() const;
  std::string Fresh() const;  // the checked new content, beside the target
};

// How a file's work ended: kReady, its checked content is in Fresh(); kFailed, the file failed
// and the others go on; kNotFetched, its download failed, which ends the downloads (its partial
// .bz2 stays). `reason` says why it failed.
struct PreparedFile {
  enum class Outcome { kReady, kFailed, kNotFetched };
  Outcome outcome = Outcome::kFailed;
  Reason reason;
};

// Thrown through a step when its work is to end unfinished; no failure of the file.
struct WorkStopped {};

struct FileWork {
  explicit FileWork(QueuedFile queued) : file(std::move(queued)) {}
  const QueuedFile file;
  LineJournal journal;
  PreparedFile prepared;
  int http_status = 0;               // of the answer that was stored
  std::vector<std::string> retries;  // why each try that was repeated failed
  bool made_download = false;        // this work made the .bz2
  bool made_fresh = false;           // this work made the fresh file
  bool resumed = false;              // the download took up a partial file of an earlier try
  bool bad_content = false;          // the download did not extract to its content
  bool keep_download = false;        // the partial download stays for a later run
  bool by_parts = false;             // the download holds the planned parts, not the .bz2
  bool parts_given_up = false;       // the parts could not be had or did not make the file
  bool whole_needed = false;         // the parts did not make the file: the .bz2 is fetched next
  std::string parts_note;            // how it came, for the log (UTF-8), when it had parts
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> downloaded{0};  // bytes received
  std::atomic<std::int64_t> on_disk{0};     // bytes written, downloaded and extracted
  // Throws WorkStopped once `stop` is set.
  void CheckStop() const;
  // After each chunk a download of the work stored: stops when asked (WorkStopped), counts it in
  // `received` (of this download) and `downloaded`, tells `wrote` and the file gauge.
  void Stored(std::int32_t count, std::int64_t& received, const GaugeScale& scale,
              const std::function<void(std::int64_t)>& wrote);
  // Before a download is tried again: the retry kept for the log, then the wait, unless the work
  // is stopped meanwhile (WorkStopped).
  void BeforeRetry(const std::string& failed, const std::string& why,
                   std::chrono::milliseconds wait);
  // BeforeRetry, as the transfers take it.
  auto RetryHook() {
    return [this](const std::string& failed, const std::string& why,
                  std::chrono::milliseconds wait) { BeforeRetry(failed, why, wait); };
  }
};

// Downloads the file into its .bz2, taking up a partial one that an earlier try left, or, when it
// is planned to come by parts, those parts (the .bz2 still when they cannot be had); true when
// the extraction is next, else the outcome is set. `wrote(bytes)` runs after every chunk stored,
// here and in the extraction. Throws only WorkStopped.
bool DownloadStep(FileWork& work, const std::function<void(std::int64_t)>& wrote);
// After an extraction that failed on the content of a download that was taken up: the bytes
// kept from before may be of another file than the rest, so the file is downloaded whole once
// more; true when the extraction is to run again. Throws only WorkStopped.
bool RefetchWhole(FileWork& work, const std::function<void(std::int64_t)>& wrote);
// After parts that did not make the file: it is downloaded whole; true when the extraction is to
// run again. Throws only WorkStopped.
bool FetchWholeInstead(FileWork& work, const std::function<void(std::int64_t)>& wrote);
// Extracts the downloaded file into its fresh file and checks its digest, on `jobs` decoding
// threads, within the file's disk budget; or makes it from its parts (and, when they do not make
// it, sets `whole_needed` instead of an outcome). Sets the outcome. Throws only WorkStopped.
void ExtractionStep(FileWork& work, int jobs, const std::function<void(std::int64_t)>& wrote);

}  // namespace tolvane
