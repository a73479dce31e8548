#include "launcher/main_window_state.h"

#include "launcher/launcher_texts.h"
#include "run/update_run.h"
#include "texts/outcome_texts.h"
#include "util/cp1251.h"

namespace tolvane {

MainWindowState::MainWindowState(MainThread& main_thread) : main_thread_(main_thread) {
  status_ = Utf8ToCp1251(launcher_texts::kStartingStatus);
  version_ = Utf8ToCp1251(launcher_texts::kVersionUnknown);
  Button(MainButton::kCancelFullClient).Visible = false;
  reasons_link_.Visible = false;
}

// Does nothing until the window has set OnChange.
void MainWindowState::Changed() {
  if (OnChange) OnChange();
}

void MainWindowState::SetVersionText(std::string text) {
  version_ = std::move(text);
  Changed();
}

void MainWindowState::NewsNavigationCompleted() {
  news_panel_visible_ = true;
  news_failure_.reset();
  Changed();
}

void MainWindowState::NewsFailed(std::string detail) {
  news_panel_visible_ = false;
  news_failure_ = std::move(detail);
  Changed();
}

void MainWindowState::StartUpdateWorker(bool full_check) {
  if (WorkerRunning()) return;
  status_.clear();
  failure_reasons_.clear();
  queue_.Reset();
  ended_.reset();
  Changed();
  auto worker =
      std::make_shared<UpdateWorker>(main_thread_, *this,
                                     RunOptionsFrom(settings_, {.full_check = full_check,
                                                                .hosts_folder = HostsFolder,
                                                                .trusted_keys = TrustedKeys,
                                                                .channel = Channel}));
  if (OnWorkerEnded) worker->OnEnded(OnWorkerEnded);
  worker_ = worker;
  worker->Start();
}

void MainWindowState::ShowStatus(const std::string& text) {
  status_ = text;
  Changed();
}

void MainWindowState::SetGaugeMax(std::int32_t gauge, std::int32_t maximum) {
  // Gauge 0 is the file's and 1 the total; other numbers are ignored. A repaint is asked for only
  // when the whole percentage moves.
  GaugeState* target = gauge == 0 ? &file_gauge_ : gauge == 1 ? &total_gauge_ : nullptr;
  if (target != nullptr && target->SetMaximum(maximum)) Changed();
}

void MainWindowState::SetFileProgress(std::int32_t value) {
  if (file_gauge_.SetProgress(value)) Changed();
}

void MainWindowState::SetTotalProgress(std::int32_t value) {
  queue_.LinesDone(value);
  // The file under way is told beside the bytes: a new one is news even where the bar stays.
  if (total_gauge_.SetProgress(value) || queue_.Active()) Changed();
}

std::string MainWindowState::ShownStatus() const {
  if (status_.empty() && ended_ && ended_->outcome == RunSummary::Outcome::kUpToDate) {
    return Utf8ToCp1251(texts::kUpToDate);
  }
  return status_;
}

int MainWindowState::TotalPercent() const {
  if (queue_.Active()) return queue_.Percent();
  // The scan's maximum is its last line's index and its progress the lines done before the one
  // under way.
  const std::int64_t lines = std::int64_t{total_gauge_.Maximum()} + 1;
  return static_cast<int>(std::int64_t{total_gauge_.Progress()} * 100 / lines);
}

std::string MainWindowState::ProgressLine() const {
  if (ended_ && ended_->outcome == RunSummary::Outcome::kUpdated) {
    return texts::UpdatedSummary(ended_->installed, ended_->bytes);
  }
  return ended_ ? std::string() : queue_.Text();
}

void MainWindowState::QueueReady(std::int32_t files, std::int64_t bytes) {
  queue_.Ready(files, bytes, QueueMeter::Clock::now());
  Changed();
}

void MainWindowState::QueueProgress(const QueueCount& count) {
  queue_.Progress(count, QueueMeter::Clock::now());
  Changed();
}

void MainWindowState::RunEnded(const RunSummary& summary) {
  ended_ = summary;
  Changed();
}

void MainWindowState::StoreRevision(std::int32_t revision) {
  // The qualifier picks the free function; the bare name would find this method.
  tolvane::StoreRevision(settings_, std::to_string(revision));
}

void MainWindowState::LockButtons() {
  Button(MainButton::kPlay).Visible = false;
  Button(MainButton::kCheck).Visible = false;
  Button(MainButton::kOptions).Enabled = false;
  reasons_link_.Visible = false;
  Changed();
}

// Doesn't ask for a repaint; that is left to the caller's next change.
void MainWindowState::ClearFailureReasons() {
  failure_reasons_.clear();
  reasons_link_.Visible = false;
}

void MainWindowState::ReportFailure(const std::string& reason) {
  failure_reasons_.push_back(reason);
  Changed();
}

void MainWindowState::UnlockButtons() {
  Button(MainButton::kPlay).Visible = true;
  Button(MainButton::kCheck).Visible = true;
  Button(MainButton::kOptions).Enabled = true;
  reasons_link_.Visible = !failure_reasons_.empty();
  Changed();
}

}  // namespace tolvane
