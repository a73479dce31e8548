#pragma once
// What the launcher's main window shows and does, without drawing it: the status line, the two
// gauges, the buttons, the version label, the news panel, the one-shot start and the worker that
// the window starts and hears from. The wx window (MainWindow) draws this state and forwards its
// events here; the tests drive it headless. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/gauge.h"
#include "launcher/image_button.h"
#include "run/queue_meter.h"
#include "run/update_view.h"
#include "settings/settings_table.h"
#include "trust/minisign.h"
#include "worker/main_thread.h"
#include "worker/worker_thread.h"

namespace tolvane {

// The main window's image buttons, in the order the window makes them: a later one lies over an
// earlier one. Their captions are in launcher_texts.
enum class MainButton {
  kPlay,              // kPlayButton: the server chooser
  kCheck,             // kCheckButton: an update run with the full check
  kQuit,              // kQuitButton, under kCheck: closes the launcher
  kClose,             // kCloseButton, the cross
  kOptions,           // kOptionsLink: the options dialog
  kUpdateUpdater,     // kUpdateUpdaterLink: the updater's update, forced while it is current
  kFullClient,        // kFullClientLink: the full client archive
  kCancelFullClient,  // kCancelFullClientButton, in kQuit's place while the full client downloads
};
inline constexpr std::size_t kMainButtonCount =
    static_cast<std::size_t>(MainButton::kCancelFullClient) + 1;

class MainWindowState : public UpdateView {
 public:
  // `main_thread` carries the worker's notifications to this (the main) thread.
  explicit MainWindowState(MainThread& main_thread);

  SettingsTable& Settings() { return settings_; }

  // Status line and version label, Windows-1251: the status as the run last sent it, and as the
  // window shows it (the word for a run that found nothing to change, where the run sends none).
  const std::string& StatusText() const { return status_; }
  std::string ShownStatus() const;
  const std::string& VersionText() const { return version_; }
  void SetVersionText(std::string text);

  GaugeState& FileGauge() { return file_gauge_; }
  GaugeState& TotalGauge() { return total_gauge_; }
  // The total gauge as drawn: the queue's bytes while it downloads and after; before it, the lines
  // of the scan done of all.
  int TotalPercent() const;
  // The line below the gauges (UTF-8): the file under way of the queue's, the bytes, the speed
  // and the time left; after a run that installed files, what it did. Empty otherwise.
  std::string ProgressLine() const;
  ImageButton& Button(MainButton which) { return buttons_.at(static_cast<std::size_t>(which)); }
  const ImageButton& Button(MainButton which) const {
    return buttons_.at(static_cast<std::size_t>(which));
  }
  bool NewsPanelVisible() const { return news_panel_visible_; }
  // The link beside the status line that opens the reasons of a failed run: shown once such a
  // run has ended, until the next one starts.
  ImageButton& ReasonsLink() { return reasons_link_; }
  const ImageButton& ReasonsLink() const { return reasons_link_; }

  // The bar of the full client download.
  struct ProgressBar {
    bool visible = false;
    std::int64_t maximum = 0;
    std::int64_t position = 0;
    std::string text;  // received of the total, speed and time left (UTF-8)
  };
  ProgressBar& FullClientBar() { return full_client_bar_; }
  const ProgressBar& FullClientBar() const { return full_client_bar_; }
  void Changed();
  // The news page has come: the panel shows it.
  void NewsNavigationCompleted();
  // The news page could not be shown: the panel gives way to a short message on the skin, with
  // `detail` below it (launcher_texts::NewsAddress, UTF-8), until a page comes.
  void NewsFailed(std::string detail);
  const std::optional<std::string>& NewsFailure() const { return news_failure_; }

  // Starts an update run unless one is running; throws EConvertError for a CreateBackup or
  // AtRevision setting that is not an integer (no run starts then).
  void StartUpdateWorker(bool full_check);
  bool WorkerRunning() const { return !worker_.expired(); }

  // Called whenever something shown changed, so that the window repaints.
  std::function<void()> OnChange;
  // Called on the worker's thread as the last step of each run; must not throw.
  std::function<void()> OnWorkerEnded;
  // The keys the manifests must be signed with (the build's); empty: manifests are not checked.
  std::vector<minisign::PublicKey> TrustedKeys;
  std::string Channel;  // the deployment whose signed manifests are used; empty: live
  // The folder of the hosts file the runs change; nothing: the system's own (tests set it).
  std::optional<std::string> HostsFolder;

  // The worker's notifications, carried out on this thread while the worker waits.
  void ShowStatus(const std::string& text) override;
  void SetGaugeMax(std::int32_t gauge, std::int32_t maximum) override;
  void SetFileProgress(std::int32_t value) override;
  void SetTotalProgress(std::int32_t value) override;
  void StoreRevision(std::int32_t revision) override;
  void LockButtons() override;
  void UnlockButtons() override;
  void ReportFailure(const std::string& reason) override;
  void QueueReady(std::int32_t files, std::int64_t bytes) override;
  void QueueProgress(const QueueCount& count) override;
  void RunEnded(const RunSummary& summary) override;

  // Why the last run failed, in order (Windows-1251); empty after a run without failures.
  const std::vector<std::string>& FailureReasons() const { return failure_reasons_; }
  // Forgets them and hides the link to them: a new run or download begins.
  void ClearFailureReasons();

 private:
  MainThread& main_thread_;
  SettingsTable settings_;
  std::string status_;
  std::string version_;
  GaugeState file_gauge_;
  GaugeState total_gauge_;
  QueueMeter queue_;
  std::optional<RunSummary> ended_;  // how the last run ended, once it has
  std::array<ImageButton, kMainButtonCount> buttons_;
  ImageButton reasons_link_;
  bool news_panel_visible_ = false;
  std::optional<std::string> news_failure_;
  ProgressBar full_client_bar_;
  std::weak_ptr<WorkerThread> worker_;
  std::vector<std::string> failure_reasons_;
};

}  // namespace tolvane
