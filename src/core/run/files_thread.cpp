/*
 * Sends the worker's notifications to the view through the main thread. Most take no arguments and
 * pass on what the fields hold, so a caller sets the field first and then notifies.
 */
#include "run/files_thread.h"

namespace tolvane {

// The main thread reads the fields only inside these calls, while the worker waits for them.
void GFilesThread::ShowStatus() {
  main_thread_.RunOnMainThread([this] { view_.ShowStatus(StatusText); });
}

// ProgressValue serves as the maximum here, so it must be set again before the next progress call.
void GFilesThread::SetGaugeMax() {
  main_thread_.RunOnMainThread([this] { view_.SetGaugeMax(GaugeSelector, ProgressValue); });
}

void GFilesThread::SetFileProgress() {
  main_thread_.RunOnMainThread([this] { view_.SetFileProgress(ProgressValue); });
}

void GFilesThread::SetTotalProgress() {
  main_thread_.RunOnMainThread([this] { view_.SetTotalProgress(ProgressValue); });
}

void GFilesThread::StoreRevision() {
  main_thread_.RunOnMainThread([this] { view_.StoreRevision(AtRevision); });
}

void GFilesThread::LockButtons() {
  main_thread_.RunOnMainThread([this] { view_.LockButtons(); });
}

void GFilesThread::UnlockButtons() {
  main_thread_.RunOnMainThread([this] { view_.UnlockButtons(); });
}

// `reason` can be captured by reference because the call returns only after the view has had it.
void GFilesThread::ReportFailure(const std::string& reason) {
  ++Counts.failed;
  FailureReasons.push_back(reason);
  main_thread_.RunOnMainThread([this, &reason] { view_.ReportFailure(reason); });
}

}  // namespace tolvane
