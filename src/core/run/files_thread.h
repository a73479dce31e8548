#pragma once
// The update worker: its fields, its seven notifications and the operations the update run is made
// of. Everything here runs on the worker thread; the notifications block until the main thread has
// carried them out on the `UpdateView`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/extraction.h"
#include "manifest/entries.h"
#include "manifest/game_paths.h"
#include "platform/http.h"
#include "run/line_journal.h"
#include "run/queued_file.h"
#include "run/run_log.h"
#include "run/update_view.h"
#include "trust/minisign.h"
#include "util/errors.h"
#include "util/stream.h"
#include "worker/main_thread.h"
#include "worker/worker_thread.h"

namespace tolvane {

class ManifestReader;
class InstallPipeline;

// Only a plain file name (no folder, blank, control character or shell character) may name the
// updater in the self entry.
bool IsPlainFileName(const std::string& name);

class GFilesThread : public WorkerThread {
 public:
  // Gauge numbers carried by `GaugeSelector`.
  static constexpr std::int32_t kFileGauge = 0;
  static constexpr std::int32_t kTotalGauge = 1;

  GFilesThread(MainThread& main_thread, UpdateView& view)
      : main_thread_(main_thread), view_(view) {}

  // Start values, set by the starter before Start().
  std::string UpdatesUrl;
  // Further servers of the same published tree (`UpdatesMirrors`), asked in turn for a file that
  // UpdatesUrl failed to give after its tries; what they send is checked as any download is.
  std::vector<std::string> UpdatesMirrors;
  bool FullCheck = false;
  std::int32_t CreateBackup = 0;
  std::int32_t AtRevision = 0;

  // Run state; each notification carries the values these hold when it is sent.
  std::string BaseDir;
  std::string StatusText;
  std::int32_t ProgressValue = 0;
  std::int32_t GaugeSelector = kFileGauge;
  std::vector<manifest::FileEntry> Queue;  // the scan's lines that differ, each with its size
  std::string SelfEntry;

  // true: a new copy of the updater replaces the running launcher through the replacement script,
  // which ends this process; false (tolvane-sync): it is installed like any other file, and
  // nothing is started or ended.
  bool SelfByScript = true;
  // The folder of the hosts file; nothing: the system's own. Tests point it elsewhere.
  std::optional<std::string> HostsFolder;
  // The command that maps the host names with the rights this run lacked, for the reason shown
  // when the hosts file could not be written (empty: none is offered).
  std::string HostsCommand;
  // The small hosts helper (tolvane-hosts) that the run starts with the administrator's rights when
  // it may not write the hosts file itself; empty: it asks for no rights. Never used with a
  // HostsFolder of the tests' own.
  std::string HostsHelper;
  // Only the hosts step of the manifest: no file is checked and no revision stored.
  bool HostsOnly = false;
  // The free space every extraction leaves on the game's disk: a file that would take it fails its
  // line instead, so that a damaged or hostile .bz2 never fills the disk. Tests lower it.
  std::uint64_t DiskReserve = kDefaultDiskReserve;
  // The threads of the install: files extracted and checked ahead of their turn, and the decoding
  // of one large .bz2. 0: one per core; 1: one file at a time, on one thread.
  int Jobs = 0;
  // The keys whose minisign signature a manifest must carry; empty: manifests are not signed.
  // With keys, an unsigned, wrongly signed, expired or older manifest changes nothing.
  std::vector<minisign::PublicKey> TrustedKeys;

  // What the run did, for its log: files looked at, queued, installed and failed, and the bytes
  // downloaded; and the reasons of its failures in order (Windows-1251).
  struct RunCounts {
    std::int32_t checked = 0;
    std::int32_t queued = 0;
    std::int32_t installed = 0;
    std::int32_t failed = 0;
    std::int64_t bytes = 0;
  };
  RunCounts Counts;
  std::vector<std::string> FailureReasons;
  // The downloads tried again, each with the URL (without credentials) and why the try before
  // failed, for the log.
  std::vector<std::string> Retries;
  std::int32_t ManifestRevision = 0;
  // Where the run writes its block of the log; nothing: no log (the tests' runs).
  std::optional<RunLog> Log;

  // The whole update run.
  void Execute() override;
  // Queues the lines of one file section whose local file is missing or differs. `listed`: every
  // file the manifest lists (nothing: this section's).
  void CheckFileList(const std::vector<manifest::FileLine>& lines,
                     const ListedFiles* listed = nullptr);
  // Downloads, extracts, checks, backs up and installs the queued files, worked ahead on `Jobs`
  // threads and committed in queue order.
  void DownloadQueue();
  // Brings the manifest's host names into the hosts file.
  void PatchHostsFile(const std::vector<std::string>& entries);
  // The hosts file that PatchHostsFile changes (hosts.msn where there is one); empty when the
  // system has none.
  std::string HostsFilePath() const;
  // Replaces the updater's own executable when the manifest's self entry differs from it.
  void CheckSelf(const std::string& entry);

  // Downloads `url` into `local_path` with file-gauge progress after every 1024-byte chunk, handed
  // to the main thread a batch at a time. True
  // when the whole body was stored (whatever its HTTP status); false when the URL could not be
  // opened (the file is not touched) or the transfer broke (the file keeps what came).
  // A body longer than `limit` bytes (when given) is cut at the first byte past it: false, with
  // `last_fetch_too_long_` set, and the partial file removed.
  bool FetchToFile(const std::string& url, const std::string& local_path, std::int64_t limit = -1);
  // The same file as `url` under UpdatesUrl on each mirror, in order; none for another URL.
  std::vector<std::string> MirrorsOf(const std::string& url) const;

  // Extracts the bzip2 file into `target` with file-gauge progress, then deletes the compressed
  // file whatever the outcome (unless it could not be opened). Throws on failure, and
  // EExtractionLimit when the output would take the disk's reserve or pass `max_output` bytes
  // (when given); the target keeps what was written, for the caller to remove.
  void ExtractBz2File(const std::string& compressed_path, const std::string& target_path,
                      std::int64_t max_output = -1);

 protected:
  void ShowStatus();
  void SetGaugeMax();
  void SetFileProgress();
  void SetTotalProgress();
  // SetFileProgress for each value in turn, in one hand-off.
  void PassFileProgress(const std::vector<std::int32_t>& values);
  void StoreRevision();
  void LockButtons();
  void UnlockButtons();
  // Counts a failure, keeps its reason and sends it to the view.
  void ReportFailure(const std::string& reason);

 private:
  void UpdateFromManifest(const std::string& manifest_path);
  // Throws ERunFailure, after removing `local`, unless the signature at `manifest_url` + ".minisig"
  // verifies over the downloaded manifest `local` with a trusted key and has not expired.
  void VerifyManifest(const std::string& manifest_url, const std::string& local);
  void RunAndReport();
  // The file sections of the manifest: the self entry, the scans and the downloads.
  void UpdateFiles(ManifestReader& manifest);
  std::string LogStart() const;
  std::string LogEnd(double seconds) const;
  std::int32_t ManifestNumber(ManifestReader& manifest, std::string_view key);
  void ApplyHosts(const std::vector<std::string>& entries);
  // The hosts step through the elevated helper; true when it mapped the names, else `why` says
  // why not.
  bool MapHostsWithRights(const std::vector<std::string>& entries, std::string& why);
  void ApplySelf(const std::string& entry);
  void RemoveStaleDownload(const std::string& local_path, const std::string& path,
                           const ListedFiles& listed);
  QueuedFile Describe(const manifest::FileEntry& entry) const;
  bool CommitLine(InstallPipeline& pipeline, std::size_t index);
  void PassOn(const std::vector<LineJournal::Entry>& batch);
  void InstallNewSelf(const std::string& name, const std::string& new_copy,
                      const std::string& updater);
  bool InstallFile(const QueuedFile& file);
  // Why the last FetchToFile failed, and the HTTP status of the last answer it stored.
  platform::HttpFailure last_fetch_failure_;
  std::string last_fetch_url_;         // the server, of the mirrors too, that gave the last answer
  std::int64_t queue_downloaded_ = 0;  // by the queued lines committed so far
  int last_fetch_status_ = 0;
  bool last_fetch_too_long_ = false;
  bool signed_manifest_ = false;

  MainThread& main_thread_;
  UpdateView& view_;
};

}  // namespace tolvane
