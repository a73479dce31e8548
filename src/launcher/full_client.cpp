/*
 * Downloads the client archive on a worker thread and shows its course in the main window.
 * Download prepares the window's state and starts the worker, whose reports come back through
 * RunOnMainThread as Begun, Received, Retrying and at last Finished. The worker stands still
 * during each report, so the window's state is touched by the main thread alone. Cancelling goes
 * the other way, through the atomic cancel_download_ that the worker reads. Finished then either
 * tidies up for a closing window or lets Conclude inform the player and start the patch script.
 */
#include "launcher/full_client.h"

#include <vector>

#include "launcher/launcher_texts.h"
#include "launcher/program_start.h"
#include "log/run_log.h"
#include "platform/files.h"
#include "platform/process.h"
#include "texts/failure_reasons.h"
#include "texts/start_texts.h"
#include "transfer/resume_record.h"
#include "transfer/transfer_meter.h"
#include "transfer/transfers.h"
#include "trust/full_client_signature.h"
#include "util/cp1251.h"
#include "util/local_path.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// Takes either separator on every platform: both "a/b.exe" and "a\b.exe" give "b.exe", and a path
// without one comes back whole.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The transfer and the signature check, on a thread of their own; what they tell reaches the view
// on the main thread, progress a batch of chunks at a time.
class FullClientWorker : public WorkerThread {
 public:
  // The worker owns copies of the texts and keys, but `cancel` refers to the flag inside
  // FullClient, which therefore has to outlive the worker.
  struct Job {
    std::string url;
    std::string agent;
    std::vector<minisign::PublicKey> trusted_keys;
    const std::atomic<bool>& cancel;
  };

  FullClientWorker(MainThread& main_thread, FullClientDownloadView& view, Job job)
      : main_thread_(main_thread), view_(view), job_(std::move(job)) {}

 protected:
  // Turns a standard exception of the transfer or the check into an `end` with a reason, so that
  // Finished still runs and the main thread learns that the download is over.
  void Execute() override {
    FullClientDownloadEnd end;
    try {
      end.fetched = FetchFullClientFile(job_.url, kFullClientTarget, job_.agent, Hooks(),
                                        job_.cancel, &end.why);
      // With trusted keys, the archive goes to the patch script only when its signature verifies.
      if (end.fetched && !job_.cancel && !job_.trusted_keys.empty()) {
        end.signature_problem =
            FullClientSignatureProblem(job_.url, job_.trusted_keys, kFullClientTarget);
      }
    } catch (const EStreamError& error) {
      // The error may come after the fetch had succeeded, so the result is taken back.
      end.fetched = false;
      end.why = reasons::StreamFailed(FileAction::kWrite, kFullClientTarget, error.SystemError(),
                                      error.what());
    } catch (const std::exception& error) {
      end.fetched = false;
      end.why = reasons::Unexpected(error);
    }
    // Chunks that came within the last tick have not been shown yet; they must reach the view
    // before Finished does.
    PassProgress();
    // `end` can be captured by reference because the worker waits here until the call has run.
    main_thread_.RunOnMainThread([this, &end] { view_.Finished(end); });
  }

 private:
  // A live bar still moves 50 times a second.
  static constexpr std::chrono::milliseconds kTick{20};

  FullClientDownloadHooks Hooks() {
    return {
        .step_by =
            [this](std::int32_t step) {
              // Steps are only added up here; the main thread is bothered when 20 ms have passed
              // since the last pass.
              position_ += step;
              if (std::chrono::steady_clock::now() - last_pass_ >= kTick) PassProgress();
            },
        .begun =
            [this](std::int64_t kept) {
              // Begun tells the view this position itself, so it counts as passed and PassProgress
              // does not send it again.
              position_ = passed_ = kept;
              main_thread_.RunOnMainThread([this, kept] { view_.Begun(kept); });
            },
        .retrying =
            [this](const std::string& url, const std::string& why, std::chrono::milliseconds wait) {
              // The view gets the last position before the wait begins, since no further chunk
              // will bring it up to date meanwhile.
              PassProgress();
              main_thread_.RunOnMainThread(
                  [this, &url, &why, wait] { view_.Retrying(url, why, wait); });
            }};
  }

  void PassProgress() {
    // Renewed even when nothing moved, so the next tick is counted from this attempt.
    last_pass_ = std::chrono::steady_clock::now();
    if (position_ == passed_) return;
    passed_ = position_;
    main_thread_.RunOnMainThread([this, position = position_] { view_.Received(position); });
  }

  MainThread& main_thread_;
  FullClientDownloadView& view_;
  const Job job_;
  std::int64_t position_ = 0;  // bytes in the file
  std::int64_t passed_ = 0;    // the position the view was last told
  std::chrono::steady_clock::time_point last_pass_ = std::chrono::steady_clock::now();
};

}  // namespace

// worker_ is a weak pointer, so it does not itself keep a finished worker alive.
FullClient::~FullClient() { WorkerThread::AwaitGone(worker_); }

// The buttons for checking and quitting give way to the cancel button and the bar, and come back
// with `downloading` false. Each way out of Finished with the window staying open has to pass
// through here.
void FullClient::SetDownloadLayout(bool downloading) {
  state_.Button(MainButton::kPlay).Enabled = !downloading;
  state_.Button(MainButton::kCheck).Visible = !downloading;
  state_.Button(MainButton::kQuit).Visible = !downloading;
  state_.Button(MainButton::kCancelFullClient).Visible = downloading;
  state_.FullClientBar().visible = downloading;
  state_.Changed();
}

void FullClient::WindowClosing() {
  window_closing_ = true;
  cancel_download_ = true;
}

// After a successful start running_ stays set until Finished clears it; only an exception from
// Start clears it here, as no worker will report then.
bool FullClient::Download() {
  if (running_) return false;
  running_ = true;
  try {
    Start();
  } catch (...) {
    running_ = false;
    throw;
  }
  return true;
}

void FullClient::Start() {
  // Both flags may still be set from an earlier download and would end this one at once or treat
  // its end as a closing window.
  cancel_download_ = false;
  window_closing_ = false;
  url_ = state_.Settings()[siPatchUrl];
  SetDownloadLayout(true);
  MainWindowState::ProgressBar& bar = state_.FullClientBar();
  bar.position = 0;
  bar.maximum = GetUrlSize(url_);
  bar.text.clear();
  state_.ClearFailureReasons();
  state_.Changed();

  // The worker's reports use the meter and the log block without testing them, so both must exist
  // before it starts.
  meter_.emplace(bar.maximum);
  log_.emplace(launcher_texts::kFullClientLogName, url_);
  FullClientDownloadView& view = *this;
  auto worker = std::make_shared<FullClientWorker>(
      main_thread_, view,
      FullClientWorker::Job{.url = url_,
                            .agent = FileName(platform::OwnExecutablePath()),
                            .trusted_keys = state_.TrustedKeys,
                            .cancel = cancel_download_});
  // Stored before the start, so the destructor can find the worker as soon as it runs.
  worker_ = worker;
  worker->Start();
}

void FullClient::Show(std::int64_t position, bool renew_text) {
  MainWindowState::ProgressBar& shown = state_.FullClientBar();
  shown.position = position;
  const auto now = TransferMeter::Clock::now();
  // The meter is told of every position, also when the text is not renewed, so its next line rests
  // on all of them.
  meter_->Note(position, now);
  // The line changes at most a few times a second: it is read, not watched.
  if (renew_text || now - last_text_ >= kTextEvery || position == shown.maximum) {
    shown.text = meter_->Text();
    last_text_ = now;
  }
  state_.Changed();
}

// Each try renews the line at once: it may have said why the download waited.
void FullClient::Begun(std::int64_t kept) {
  Show(kept, true);
  window_.progressed();
}

void FullClient::Received(std::int64_t position) {
  Show(position, false);
  window_.progressed();
}

void FullClient::Retrying(const std::string& url, const std::string& why,
                          std::chrono::milliseconds wait) {
  log_->Retry(url, why);
  // While it waits, the bar says why it does not move.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  // Rounded up: a wait of 1500 ms reads as 2 seconds, and one of 200 ms as 1 rather than 0.
  state_.FullClientBar().text = launcher_texts::FullClientRetryWait(seconds);
  state_.Changed();
}

// The last report of a download. For a closing window `end` is not looked at: no message appears
// and only the file and the log are settled.
void FullClient::Finished(const FullClientDownloadEnd& end) {
  bool close = window_closing_;
  if (window_closing_) {
    // Kept when it has its record: the next start takes the download up where it stopped.
    const bool kept = platform::FileExists(ResumeRecordPath(kFullClientTarget));
    if (!kept) platform::RemoveFile(kFullClientTarget);
    log_->End(RunLog(),
              kept ? launcher_texts::kLogWindowClosedKept : launcher_texts::kLogWindowClosed);
  } else {
    try {
      // Conclude shows boxes and may start the script, so running_ is still set meanwhile and a
      // second Download is refused.
      close = Conclude(end);
    } catch (const std::exception& error) {
      // The script could not be started: the player reads why, and the window stays.
      SetDownloadLayout(false);
      window_.message(error.what());
    }
  }
  // Cleared before the two callbacks, so they find the download over; the close comes last because
  // nothing here may follow it.
  running_ = false;
  window_.ended();
  if (close) window_.close();
}

// Works through the outcome in a fixed order: the failure and the log, a refused signature, the
// script, then the clean-up of a cancelled download. A cancelled one therefore shows two messages,
// that nothing was downloaded and that it was cancelled.
bool FullClient::Conclude(const FullClientDownloadEnd& end) {
  const std::string why = end.fetched ? std::string() : ReasonText(end.why);
  if (!end.fetched) {
    state_.ReportFailure(why);
    state_.ReasonsLink().Visible = true;
  }
  // The cancel is tested first because `fetched` is also true for a cancelled download.
  log_->End(RunLog(), cancel_download_ ? launcher_texts::kLogCancelledByPlayer
                      : end.fetched    ? launcher_texts::kLogDownloaded
                                       : Cp1251ToUtf8(why));
  if (end.signature_problem) {
    // The refused archive is deleted before the box appears, and the early return keeps the script
    // from starting.
    platform::RemoveFile(kFullClientTarget);
    window_.message(Utf8ToCp1251(launcher_texts::kFullClientSignatureRejected) +
                    ReasonText(*end.signature_problem));
    SetDownloadLayout(false);
    return false;
  }
  bool close = false;
  if (end.fetched && !cancel_download_) {
    window_.message(Utf8ToCp1251(launcher_texts::kFullClientDownloaded));
    const SettingsTable& settings = state_.Settings();
    const auto why = StartGameProgram(settings[siBaseDir] + LocalName(settings[siPatchBat]),
                                      texts::kPatchScript);
    // The launcher stays open when the script did not start: the patch lies downloaded.
    if (why) window_.message(*why);
    close = !why;
  } else {
    window_.message(Utf8ToCp1251(launcher_texts::kFullClientNotDownloaded));
  }
  if (cancel_download_) {
    const bool removed = platform::RemoveFile(kFullClientTarget);
    // Without its record gone too, the next download would find a note about a file that was given
    // up.
    platform::RemoveFile(ResumeRecordPath(kFullClientTarget));
    window_.message(Utf8ToCp1251(removed ? launcher_texts::kFullClientCancelledRemoved
                                         : launcher_texts::kFullClientCancelled));
  }
  SetDownloadLayout(false);
  return close;
}

}  // namespace tolvane
