/*
 * Downloads the full client archive, checks its signature when keys are given, and starts the
 * patch script when one is set. RunFullClientDownload drives the steps in that order; its
 * callbacks feed FullClientReport, which keeps the byte count, limits how often progress is shown
 * and writes either plain text or JSON lines. A step that fails ends the run through Fail, which
 * closes the log block and then lets the report tell the reason and hand back the exit status.
 * Success makes the same two calls directly, so each return closes both the log and the report.
 */
#include "sync/full_client_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "cli/json_line.h"
#include "log/run_log.h"
#include "platform/files.h"
#include "sync/exit_codes.h"
#include "sync/sync_texts.h"
#include "texts/failure_reasons.h"
#include "texts/start_texts.h"
#include "transfer/transfer_meter.h"
#include "transfer/transfers.h"
#include "trust/full_client_signature.h"
#include "util/cp1251.h"
#include "util/local_path.h"
#include "util/printable.h"
#include "util/run_program.h"

namespace tolvane::sync {
namespace {

// The progress line is drawn again at most this often on a terminal, and printed this often
// without one; a JSON progress event is written at most this often.
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr std::chrono::seconds kPlainLineEvery{5};
constexpr std::chrono::milliseconds kJsonEvery{500};

// What the download tells as it goes, to a person or to a script. Texts in UTF-8.
class FullClientReport {
 public:
  FullClientReport(const FullClientCommand& command, std::int64_t total)
      : command_(command), meter_(total) {}

  // Ends a half-drawn progress line first, so that the text starts on a line of its own.
  void Say(const std::string& text) {
    End();
    if (command_.json) {
      cli::JsonLine().Add("event", "status").Add("text", text).WriteTo(command_.out);
    } else {
      std::fprintf(command_.out, "%s\n", text.c_str());
      std::fflush(command_.out);
    }
  }
  // A try that failed and is made again: a person reads it beside the failures; for a script it
  // is a status, for the download goes on.
  void Retrying(const std::string& text) {
    if (command_.json) return Say(text);
    End();
    std::fprintf(stderr, "%s\n", Printable(text).c_str());
  }
  // The count starts at what an earlier run left, and kept_ remembers that part so the outcome can
  // leave it out: with 300 bytes kept and 1000 at the end, it reports 700.
  void Begun(std::int64_t kept) {
    done_ = kept;
    kept_ = kept;
    if (kept > 0) Say(sync_texts::ResumingFrom(SizeText(kept)));
    Show(true);
  }
  void Step(std::int32_t bytes) {
    done_ += bytes;
    // A step of zero bytes is shown at once, whatever the interval.
    Show(bytes == 0);
  }
  // The end of the download: its reason when it failed, and its exit status.
  int Ended(const std::string& reason, int exit_code) {
    End();
    if (command_.json) {
      if (!reason.empty()) {
        cli::JsonLine()
            .Add("event", "reason")
            .AddNull("file")
            .Add("text", reason)
            .WriteTo(command_.out);
      }
      // Only kExitDone counts as installed. An interrupted run is neither installed nor failed, so
      // both counts are 0; any other status gives failed 1.
      const bool stored = exit_code == kExitDone;
      cli::JsonLine()
          .Add("event", "outcome")
          .Add("outcome", stored                          ? "updated"
                          : exit_code == kExitInterrupted ? "stopped"
                                                          : "failed")
          .Add("exit_code", std::int64_t{exit_code})
          .Add("installed", std::int64_t{stored ? 1 : 0})
          .Add("failed", std::int64_t{stored || exit_code == kExitInterrupted ? 0 : 1})
          .Add("bytes", done_ - kept_)  // what this run downloaded
          .WriteTo(command_.out);
    } else if (!reason.empty()) {
      std::fprintf(stderr, "tolvane-sync: %s\n", reason.c_str());
    }
    return exit_code;
  }

 private:
  void Show(bool force) {
    const auto now = TransferMeter::Clock::now();
    // The meter gets the count before the interval is checked, so steps that print nothing still
    // reach it.
    meter_.Note(done_, now);
    const auto every = command_.json          ? std::chrono::milliseconds(kJsonEvery)
                       : command_.interactive ? std::chrono::milliseconds(kRedrawEvery)
                                              : std::chrono::milliseconds(kPlainLineEvery);
    // A forced call skips the wait but still restarts the interval, as last_ is set for it too.
    if (!force && now - last_ < every) return;
    last_ = now;
    if (command_.json) {
      ShowAsJson();
    } else if (command_.interactive) {
      // The carriage return and the erase sequence clear the old text, so a shorter line leaves no
      // tail of a longer one. No newline is written, which is why drawn_ has to tell End() to add
      // it.
      std::fprintf(command_.out, "\r\033[K%s", meter_.Text().c_str());
      drawn_ = true;
    } else {
      std::fprintf(command_.out, "%s\n", meter_.Text().c_str());
    }
    std::fflush(command_.out);
  }
  // The archive is the one file of this queue.
  void ShowAsJson() {
    const double speed = meter_.BytesPerSecond();
    // Needs a positive total: with a size of 0 or less, files_done stays 0 however many bytes have
    // come.
    const bool whole = meter_.Total() > 0 && meter_.Done() >= meter_.Total();
    const std::optional<std::chrono::seconds> left =
        whole ? std::optional<std::chrono::seconds>() : meter_.Left();
    cli::JsonLine()
        .Add("event", "progress")
        .Add("files_done", std::int64_t{whole ? 1 : 0})
        .Add("files_total", std::int64_t{1})
        .Add("bytes_done", meter_.Done())
        .Add("bytes_total", std::max<std::int64_t>(meter_.Total(), 0))
        .Add("bytes_per_second",
             speed > 0 ? std::optional<std::int64_t>(std::llround(speed)) : std::nullopt)
        .Add("seconds_left", left ? std::optional<std::int64_t>(left->count()) : std::nullopt)
        .WriteTo(command_.out);
  }
  // Closes the line being redrawn, before other output.
  void End() {
    if (drawn_) std::fputc('\n', command_.out);
    drawn_ = false;
  }

  const FullClientCommand& command_;
  TransferMeter meter_;
  std::int64_t done_ = 0;
  std::int64_t kept_ = 0;  // of an earlier run's
  TransferMeter::Clock::time_point last_{};
  bool drawn_ = false;
};

// The download's failure, told and logged; `reason` in Windows-1251.
int Fail(FullClientReport& report, DownloadLogBlock& log, const std::string& reason,
         int exit_code = kExitFailed) {
  log.End(RunLog(), Cp1251ToUtf8(reason));
  return report.Ended(Cp1251ToUtf8(reason), exit_code);
}

bool StopAsked(const FullClientCommand& command) {
  return command.stop != nullptr && command.stop->load();
}

}  // namespace

int RunFullClientDownload(const SettingsTable& settings, const FullClientCommand& command) {
  const std::string url = settings[siPatchUrl];
  DownloadLogBlock log(sync_texts::kFullClientLogName, url);
  // An empty address is not asked for its size; the report is built all the same, because the
  // failure below is told through it.
  const std::int64_t total = url.empty() ? 0 : GetUrlSize(url);
  FullClientReport report(command, total);
  if (url.empty()) return Fail(report, log, Utf8ToCp1251(sync_texts::kPatchUrlMissing));
  report.Say(sync_texts::DownloadingFullClient(WithoutCredentials(url),
                                               total > 0 ? SizeText(total) : std::string()));
  // Stands in for the stop flag when the caller gives none, as the fetch is always passed one.
  static const std::atomic<bool> kNeverStopped{false};
  Reason why;
  const bool fetched =
      FetchFullClientFile(url, kFullClientTarget, "tolvane-sync",
                          {.step_by = [&](std::int32_t bytes) { report.Step(bytes); },
                           .begun = [&](std::int64_t kept) { report.Begun(kept); },
                           .retrying =
                               [&](const std::string& failed, const std::string& reason,
                                   std::chrono::milliseconds wait) {
                                 report.Retrying(sync_texts::RetryingIn(
                                     DurationText(std::chrono::ceil<std::chrono::seconds>(wait)),
                                     WithoutCredentials(failed), Cp1251ToUtf8(reason)));
                                 log.Retry(failed, reason);
                               }},
                          command.stop != nullptr ? *command.stop : kNeverStopped, &why);
  // What came stays in full_patch.rar, taken up by the next run.
  if (StopAsked(command)) {
    // Decided before the result of the fetch is looked at: a stop wins over both success and
    // failure, so no signature is checked, no script is started, and the status is
    // kExitInterrupted rather than kExitFailed.
    return Fail(report, log, ReasonText(reasons::Stopped()), kExitInterrupted);
  }
  if (!fetched) return Fail(report, log, ReasonText(why));
  if (!command.keys.empty()) {
    if (const std::optional<Reason> problem =
            FullClientSignatureProblem(url, command.keys, kFullClientTarget)) {
      // A rejected archive is removed, since a file left here would be taken up by the next run.
      platform::RemoveFile(kFullClientTarget);
      return Fail(report, log,
                  Utf8ToCp1251(sync_texts::kFullClientSignatureRejected) + ReasonText(*problem));
    }
  }
  report.Say(sync_texts::kFullClientDownloaded);
  if (!settings[siPatchBat].empty()) {
    report.Say(sync_texts::StartingScript(Cp1251ToUtf8(settings[siPatchBat])));
    const std::string script = settings[siBaseDir] + LocalName(settings[siPatchBat]);
    // The archive is stored by now and stays, but a script that does not start still makes the run
    // a failure with kExitFailed.
    if (const auto failure = RunProgram(script)) {
      return Fail(report, log,
                  Utf8ToCp1251(texts::ProgramNotStarted(texts::kPatchScript,
                                                        Cp1251ToUtf8(LocalNameToCp1251(script)),
                                                        texts::StartFailureWords(*failure))));
    }
  }
  log.End(RunLog(), sync_texts::kLogDownloaded);
  return report.Ended({}, kExitDone);
}

}  // namespace tolvane::sync
