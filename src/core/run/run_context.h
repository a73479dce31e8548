#pragma once
// What every step of an update run shares: its start values, its state as the view last saw it,
// what it has done so far, and the notifications to the view. Runs on the worker thread; every
// notification blocks until the main thread has carried it out on the `UpdateView`, and an
// exception raised there is raised again at the sending step.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run/line_journal.h"
#include "run/run_options.h"
#include "run/update_view.h"
#include "texts/reason.h"
#include "transfer/server_standing.h"
#include "trust/trusted_comment.h"
#include "util/disk_floor.h"
#include "worker/main_thread.h"

namespace tolvane {

// The values the notifications carry; each is sent as it stands when the notification is.
struct RunState {
  // Gauge numbers carried by `gauge_selector`.
  static constexpr std::int32_t kFileGauge = 0;
  static constexpr std::int32_t kTotalGauge = 1;

  std::string base_dir;  // the game folder, its separator included
  std::string status_text;
  std::int32_t progress_value = 0;
  std::int32_t gauge_selector = kFileGauge;
  std::int32_t at_revision = 0;  // the folder's revision, moved on when a manifest is in place
  // What the manifest's signature said of it, when it was checked (keys are trusted).
  std::optional<minisign::TrustedComment> signed_comment;
  // The kind of the failure that ended the run early, once one has (RunSummary::stopped_by).
  std::optional<ReasonKind> stopped_by;
};

// What the run did, for its log and its front end.
struct RunResults {
  // Files looked at, queued, installed and failed, and the bytes downloaded.
  std::int32_t checked = 0;
  std::int32_t queued = 0;
  std::int32_t installed = 0;
  std::int32_t failed = 0;
  std::int64_t bytes = 0;
  std::int64_t queue_bytes = 0;  // of `bytes`, what the queued files' downloads brought
  std::int32_t manifest_revision = 0;
  // A run of a manifest whose every file fails must not grow without bound: the first reasons and
  // retries are kept and told, the rest only counted (reasons by kind, with the first as example).
  static constexpr std::size_t kReasonsKept = 100;
  static constexpr std::size_t kRetriesKept = 100;

  // The reasons of the failures in order, the first kReasonsKept of them.
  std::vector<Reason> failure_reasons;
  struct Omitted {
    std::int64_t count = 0;
    Reason example;
  };
  std::map<ReasonKind, Omitted> omitted_reasons;
  // The downloads tried again, each with the URL (without credentials) and why the try before
  // failed: the first kRetriesKept, and how many more.
  std::vector<std::string> retries;
  std::int64_t omitted_retries = 0;

  // Keeps `retry` or counts it.
  void NoteRetry(std::string retry);
  // For the log (UTF-8 lines): how each file with a local copy came, by its parts or whole and
  // why, the first kPartsLinesKept, and how many more.
  static constexpr std::size_t kPartsLinesKept = 100;
  std::vector<std::string> parts_lines;
  std::int64_t omitted_parts_lines = 0;
  void NotePartsLine(std::string line);
};

// The run asked to stop (RunOptions::stop): no step takes it for a failure of its own.
class ERunStopped : public ERunFailure {
 public:
  ERunStopped();
};

class RunContext {
 public:
  RunContext(MainThread& main_thread, UpdateView& view, RunOptions start = {})
      : options(std::move(start)), main_thread_(main_thread), view_(view) {}

  RunOptions options;
  RunState state;
  RunResults results;
  // Which servers failed lately: every download of the run asks the others first.
  ServerStanding servers;
  // The free space the run leaves on the game's disk (its floor, see DiskFloor, set at its start)
  // and what files made on the install's threads were promised of it.
  DiskBudget disk{kDefaultDiskReserve};

  void ShowStatus();
  // Sets the status text and shows it.
  void ShowStatus(std::string text);
  void SetGaugeMax();
  void SetFileProgress();
  void SetTotalProgress();
  void StoreRevision();
  void LockButtons();
  void UnlockButtons();
  // Counts a failure, keeps its reason and sends its sentence to the view; past
  // RunResults::kReasonsKept, only counts it by kind.
  void ReportFailure(const Reason& reason);
  // Throws ERunStopped when the run is to stop; every notification checks it first.
  void CheckStop() const;
  // ReportFailure of the failure that ends the run early.
  void ReportStop(const Reason& reason);
  // Tells the view, once per kind, how many failures were only counted.
  void ReportOmittedFailures();
  // SetFileProgress for each value in turn, in one hand-off.
  void PassFileProgress(const std::vector<std::int32_t>& values);
  // A line's journal, in one hand-off: the view carries the entries out one after the other as if
  // each were sent on its own, and the state ends as it would.
  void PassOn(const std::vector<LineJournal::Entry>& batch);
  // The scan's lines, in one hand-off: for each, SetTotalProgress with its index on the total
  // gauge, then ShowStatus with its text when it has one.
  struct ScanLine {
    std::int32_t index;
    std::string status;  // empty: none is shown
  };
  void PassScanLines(const std::vector<ScanLine>& lines);
  void QueueReady(std::int32_t files, std::int64_t bytes);
  void QueueProgress(const QueueCount& count);
  void RunEnded(const RunSummary& summary);

 private:
  // Hands `call` to the main thread, unless the run is to stop (RunOptions::stop).
  void Send(const std::function<void()>& call);

  MainThread& main_thread_;
  UpdateView& view_;
};

}  // namespace tolvane
