#pragma once
// The download of the whole client archive into full_patch.rar, with the progress bar and the
// cancel button, and the patch script started after a complete download. The transfer and the
// signature check run on a worker thread of their own, which reports to this class on the main
// thread while it waits (a FullClientDownloadView); the main thread is never pumped from inside a
// download. Main thread only, but for the worker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/main_window_state.h"
#include "log/run_log.h"
#include "texts/reason.h"
#include "transfer/transfer_meter.h"
#include "worker/main_thread.h"
#include "worker/worker_thread.h"

namespace tolvane {

// How a full client download ended.
struct FullClientDownloadEnd {
  bool fetched = false;                     // the archive was stored, or the download was cancelled
  Reason why;                               // why it was not
  std::optional<Reason> signature_problem;  // why a stored archive's signature was refused
};

// What the download's worker tells, each call on the main thread while the worker waits.
class FullClientDownloadView {
 public:
  virtual ~FullClientDownloadView() = default;
  // An answer began; `kept` bytes stay from an earlier try.
  virtual void Begun(std::int64_t kept) = 0;
  // The bytes the file holds now; sent a batch of chunks at a time.
  virtual void Received(std::int64_t position) = 0;
  // The try for `url` failed for `why`, and the next one follows after `wait`.
  virtual void Retrying(const std::string& url, const std::string& why,
                        std::chrono::milliseconds wait) = 0;
  virtual void Finished(const FullClientDownloadEnd& end) = 0;
};

class FullClient : private FullClientDownloadView {
 public:
  // What the download needs of the window.
  struct Window {
    std::function<void(const std::string& text)> message;  // plain box, Windows-1251 text
    // The window is to close now: the patch script was started, or the window was being closed.
    std::function<void()> close;
    // After each report of progress (tests watch the download here).
    std::function<void()> progressed = [] {};
    // The download is over, however it ended (tests end their loop here).
    std::function<void()> ended = [] {};
  };

  FullClient(MainWindowState& state, MainThread& main_thread, Window window)
      : state_(state), main_thread_(main_thread), window_(std::move(window)) {}
  // Waits until a download's worker is gone: it touches this object until its last report.
  ~FullClient();

  // Starts a download unless one is running; false when none was started. Errors of the size query
  // go to the caller (the error box) and leave the download layout in place.
  bool Download();
  void CancelDownload() { cancel_download_ = true; }

  bool Running() const { return running_; }
  // The main window is being closed during a download: the transfer stops after its block, the
  // partial file is kept when its record lets the next start take it up (else deleted), no
  // message is shown, the settings are not read again, and the window is asked to close once the
  // download has ended.
  void WindowClosing();

 private:
  // The size query, the layout and the worker.
  void Start();
  void SetDownloadLayout(bool downloading);
  void Show(std::int64_t position, bool renew_text);
  void Begun(std::int64_t kept) override;
  void Received(std::int64_t position) override;
  void Retrying(const std::string& url, const std::string& why,
                std::chrono::milliseconds wait) override;
  void Finished(const FullClientDownloadEnd& end) override;
  // What follows a download that ended with the window open; true when the window is to close.
  bool Conclude(const FullClientDownloadEnd& end);

  MainWindowState& state_;
  MainThread& main_thread_;
  Window window_;
  // The progress line under the bar is renewed this often.
  static constexpr std::chrono::milliseconds kTextEvery{250};

  std::atomic<bool> cancel_download_{false};
  std::chrono::steady_clock::time_point last_text_{};
  bool running_ = false;
  bool window_closing_ = false;
  std::string url_;
  std::optional<TransferMeter> meter_;
  std::optional<DownloadLogBlock> log_;
  std::weak_ptr<WorkerThread> worker_;
};

}  // namespace tolvane
