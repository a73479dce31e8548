/*
 * Downloads the client archive in one blocking call on the main thread. Download hands the
 * transfer a set of hooks, and process_messages lets the window's events run between its steps.
 * That is how CancelDownload and WindowClosing can set their flags while Download is still on the
 * stack, and why a plain bool is enough for them. After the transfer the same call settles the
 * file, the log, the messages and the patch script, and its result tells the caller whether to
 * close the window.
 */
#include "launcher/full_patch.h"

#include "launcher/launcher_texts.h"
#include "platform/files.h"
#include "platform/process.h"
#include "run/run_log.h"
#include "transfer/resume_record.h"
#include "transfer/transfer_meter.h"
#include "transfer/transfers.h"
#include "trust/patch_signature.h"
#include "util/cp1251.h"
#include "util/local_path.h"
#include "util/run_program.h"

namespace tolvane {
namespace {

// Gives the part after the last separator of either kind, or the whole text when there is none;
// the transfer receives it as the launcher's name.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Swaps the buttons for checking and quitting against the cancel button and the bar, or back
// again.
void FullPatch::SetDownloadLayout(bool downloading) {
  state_.Button(MainButton::kPlay).Enabled = !downloading;
  state_.Button(MainButton::kCheck).Visible = !downloading;
  state_.Button(MainButton::kQuit).Visible = !downloading;
  state_.Button(MainButton::kCancelPatch).Visible = downloading;
  state_.PatchBar().visible = downloading;
  state_.Changed();
}

void FullPatch::WindowClosing() {
  window_closing_ = true;
  cancel_download_ = true;
}

// Events run during the transfer may call this again; running_ turns such a nested call away
// before it touches the bar or the file.
bool FullPatch::Download() {
  if (running_) return false;
  running_ = true;
  cancel_download_ = false;
  // The download counts as over however the handler ends, an error included.
  struct Over {
    // Refers to running_ itself, so each return and each exception below clears it.
    bool& running;
    ~Over() { running = false; }
  } over{running_};

  // A copy, so the size query, the transfer, the log and the signature check all use the same
  // address even if the settings change while events run.
  const std::string url = state_.Settings()[siPatchUrl];
  SetDownloadLayout(true);
  MainWindowState::ProgressBar& bar = state_.PatchBar();
  bar.position = 0;
  bar.maximum = GetUrlSize(url);
  bar.text.clear();
  state_.ClearFailureReasons();
  state_.Changed();

  TransferMeter meter(bar.maximum);
  DownloadLogBlock log(launcher_texts::kFullClientLogName, url);
  // Holds the local meter by reference, so the hooks built on it must not be used after this call
  // returns.
  const auto show = [this, &meter](std::int64_t position, bool renew_text) {
    MainWindowState::ProgressBar& shown = state_.PatchBar();
    shown.position = position;
    const auto now = TransferMeter::Clock::now();
    // Noted on each call, while the text below is renewed at most every 250 ms, at a new try or at
    // the full size.
    meter.Note(position, now);
    // The line changes at most a few times a second: it is read, not watched.
    if (renew_text || now - last_text_ >= kTextEvery || position == shown.maximum) {
      shown.text = meter.Text();
      last_text_ = now;
    }
    state_.Changed();
  };
  // `begun` sets the position outright and `step_by` adds to it: 4096 kept bytes and a step of
  // 1024 put the bar at 5120.
  PatchDownloadHooks hooks{
      .process_messages = window_.process_messages,
      .step_by = [&](std::int32_t step) { show(state_.PatchBar().position + step, false); },
      // Each try renews the line at once: it may have said why the download waited.
      .begun = [&](std::int64_t kept) { show(kept, true); },
      .retrying =
          [this, &log](const std::string& failed, const std::string& why,
                       std::chrono::milliseconds wait) {
            log.Retry(failed, why);
            // While it waits, the bar says why it does not move.
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
            // The wait is rounded up to whole seconds, so 1500 ms is shown as 2.
            state_.PatchBar().text = launcher_texts::PatchRetryWait(seconds);
            state_.Changed();
          }};
  std::string why;
  const bool fetched = FetchPatchFile(url, kPatchTarget, FileName(platform::OwnExecutablePath()),
                                      hooks, cancel_download_, &why);
  // Tested before everything else that follows the transfer, so a closing window gets no message
  // and its settings are not read. The layout stays as it is, since the window goes away.
  if (window_closing_) {
    // Kept when it has its record: the next start takes the download up where it stopped.
    const bool kept = platform::FileExists(ResumeRecordPath(kPatchTarget));
    if (!kept) platform::RemoveFile(kPatchTarget);
    log.End(RunLog(),
            kept ? launcher_texts::kLogWindowClosedKept : launcher_texts::kLogWindowClosed);
    return true;
  }
  if (!fetched) {
    state_.ReportFailure(why);
    state_.ReasonsLink().Visible = true;
  }
  // A cancel outranks the result of the fetch, so the log names the player's choice and not a
  // failure that came of it.
  log.End(RunLog(), cancel_download_ ? launcher_texts::kLogCancelledByPlayer
                    : fetched        ? launcher_texts::kLogDownloaded
                                     : Cp1251ToUtf8(why));
  bool close = false;
  if (fetched && !cancel_download_ && !state_.TrustedKeys.empty()) {
    // With trusted keys, the archive goes to the patch script only when its signature verifies.
    if (const std::string why = PatchSignatureProblem(url, state_.TrustedKeys, kPatchTarget);
        !why.empty()) {
      // Deleted before the message, and the return below comes before the script's start.
      platform::RemoveFile(kPatchTarget);
      window_.message(Utf8ToCp1251(launcher_texts::kPatchSignatureRejected) + why);
      SetDownloadLayout(false);
      return false;
    }
  }
  if (fetched && !cancel_download_) {
    window_.message(Utf8ToCp1251(launcher_texts::kPatchDownloaded));
    const SettingsTable& settings = state_.Settings();
    RunProgram(settings[siBaseDir] + LocalName(settings[siPatchBat]));
    // Reached only when RunProgram returned; an exception from it leaves Download and the window
    // stays open.
    close = true;
  } else {
    window_.message(Utf8ToCp1251(launcher_texts::kPatchNotDownloaded));
  }
  if (cancel_download_) {
    const bool removed = platform::RemoveFile(kPatchTarget);
    // The record describes the file just removed, so the two go together.
    platform::RemoveFile(ResumeRecordPath(kPatchTarget));
    window_.message(Utf8ToCp1251(removed ? launcher_texts::kPatchCancelledRemoved
                                         : launcher_texts::kPatchCancelled));
  }
  SetDownloadLayout(false);
  return close;
}

}  // namespace tolvane
