#pragma once
// One queued file's work before it takes its target's place: the download of its .bz2 (or of its
// parts) and the extraction beside the target with the digest check, along the file's route. The
// install's threads run the steps: the downloads' thread the fetches, an extraction thread the
// make; what a step tells the player goes to the file's journal, and how it ended to its FileWork.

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
#include "run/install_route.h"
#include "run/line_journal.h"
#include "run/queue_bytes.h"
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
  QueueBytes* queue = nullptr;        // the queue's count of bytes come; null: not counted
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

// The work files a file's work made, which are removed unless they are handed on.
struct MadeFiles {
  bool download = false;       // the .bz2, or the parts
  bool fresh = false;          // the fresh file
  bool keep_download = false;  // the partial download stays for a later run
};

struct FileWork {
  explicit FileWork(QueuedFile queued)
      : file(std::move(queued)),
        route(InstallRoute::Planned(file.delta != nullptr)),
        share(file.queue,
              file.delta ? static_cast<std::int64_t>(file.delta->fetch.bytes) : file.size) {}
  const QueuedFile file;
  InstallRoute route;  // how the file comes, and how far its work went
  QueueShare share;    // what its downloads add to the queue's count
  LineJournal journal;
  PreparedFile prepared;
  int http_status = 0;               // of the answer that was stored
  std::vector<std::string> retries;  // why each try that was repeated failed
  MadeFiles made;
  std::string parts_note;  // how it came, for the log (UTF-8), when it had parts
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> downloaded{0};  // bytes received
  std::atomic<std::int64_t> on_disk{0};     // bytes written, downloaded and extracted
  // Throws WorkStopped once `stop` is set.
  void CheckStop() const;
  // After each chunk a download of the work stored: stops when asked (WorkStopped), counts it in
  // `received` (of this download), `downloaded` and the queue's count, tells `wrote` and the file
  // gauge.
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

// Runs the fetches that NextStep names (the parts, the .bz2, a download once more) until the make
// is next (true) or the outcome stands (false). A .bz2 fetched takes up a partial one that an
// earlier try left; parts that cannot be had give way to the .bz2. `wrote(bytes)` runs after
// every chunk stored, here and in the make. The downloads' thread; throws only WorkStopped.
bool DownloadSteps(FileWork& work, const std::function<void(std::int64_t)>& wrote);
// The make: extracts the downloaded file into its fresh file and checks its digest, on `jobs`
// decoding threads, within the file's disk budget; or makes it from its parts. Moves the route on:
// ended with the outcome, or short of it for what was fetched, when NextStep may fetch once more.
// An extraction thread; throws only WorkStopped.
void ExtractionStep(FileWork& work, int jobs, const std::function<void(std::int64_t)>& wrote);

}  // namespace tolvane
