#include "sync/full_client_command.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "log/run_log.h"
#include "platform/files.h"
#include "sync/sync_texts.h"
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
// without one.
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr std::chrono::seconds kPlainLineEvery{5};

// The progress of the download on the terminal.
class FullClientProgress {
 public:
  FullClientProgress(std::FILE* out, bool interactive, std::int64_t total)
      : out_(out), interactive_(interactive), meter_(total) {}

  void Begun(std::int64_t kept) {
    done_ = kept;
    if (kept > 0) {
      End();
      std::fprintf(out_, "%s\n", sync_texts::ResumingFrom(SizeText(kept)).c_str());
    }
    Show(true);
  }
  void Step(std::int32_t bytes) {
    done_ += bytes;
    Show(bytes == 0);
  }
  // Closes the line being redrawn, before other output.
  void End() {
    if (drawn_) std::fputc('\n', out_);
    drawn_ = false;
  }

 private:
  void Show(bool force) {
    const auto now = TransferMeter::Clock::now();
    meter_.Note(done_, now);
    const auto every = interactive_ ? std::chrono::milliseconds(kRedrawEvery)
                                    : std::chrono::milliseconds(kPlainLineEvery);
    if (!force && now - last_ < every) return;
    last_ = now;
    if (interactive_) {
      std::fprintf(out_, "\r\033[K%s", meter_.Text().c_str());
      drawn_ = true;
    } else {
      std::fprintf(out_, "%s\n", meter_.Text().c_str());
    }
    std::fflush(out_);
  }

  std::FILE* out_;
  bool interactive_;
  TransferMeter meter_;
  std::int64_t done_ = 0;
  TransferMeter::Clock::time_point last_{};
  bool drawn_ = false;
};

int Fail(DownloadLogBlock& log, const std::string& reason) {
  std::fprintf(stderr, "tolvane-sync: %s\n", Cp1251ToUtf8(reason).c_str());
  log.End(RunLog(), Cp1251ToUtf8(reason));
  return 1;
}

}  // namespace

int RunFullClientDownload(const SettingsTable& settings,
                          const std::vector<minisign::PublicKey>& keys, std::FILE* out,
                          bool interactive) {
  const std::string url = settings[siPatchUrl];
  DownloadLogBlock log(sync_texts::kFullClientLogName, url);
  if (url.empty()) return Fail(log, Utf8ToCp1251(sync_texts::kPatchUrlMissing));
  const std::int64_t total = GetUrlSize(url);
  std::fprintf(out, "%s\n",
               sync_texts::DownloadingFullClient(WithoutCredentials(url),
                                                 total > 0 ? SizeText(total) : std::string())
                   .c_str());
  FullClientProgress progress(out, interactive, total);
  const std::atomic<bool> never_cancelled{false};  // Ctrl-C ends the process; what came stays
  Reason why;
  const bool fetched = FetchFullClientFile(
      url, kFullClientTarget, "tolvane-sync",
      {.step_by = [&](std::int32_t bytes) { progress.Step(bytes); },
       .begun = [&](std::int64_t kept) { progress.Begun(kept); },
       .retrying =
           [&](const std::string& failed, const std::string& reason,
               std::chrono::milliseconds wait) {
             progress.End();
             std::fprintf(stderr, "%s\n",
                          Printable(sync_texts::RetryingIn(
                                        DurationText(std::chrono::ceil<std::chrono::seconds>(wait)),
                                        WithoutCredentials(failed), Cp1251ToUtf8(reason)))
                              .c_str());
             log.Retry(failed, reason);
           }},
      never_cancelled, &why);
  progress.End();
  if (!fetched) return Fail(log, ReasonText(why));
  if (!keys.empty()) {
    if (const std::optional<Reason> problem =
            FullClientSignatureProblem(url, keys, kFullClientTarget)) {
      platform::RemoveFile(kFullClientTarget);
      return Fail(log,
                  Utf8ToCp1251(sync_texts::kFullClientSignatureRejected) + ReasonText(*problem));
    }
  }
  std::fprintf(out, "%s\n", sync_texts::kFullClientDownloaded);
  if (!settings[siPatchBat].empty()) {
    std::fprintf(out, "%s\n",
                 sync_texts::StartingScript(Cp1251ToUtf8(settings[siPatchBat])).c_str());
    std::fflush(out);
    const std::string script = settings[siBaseDir] + LocalName(settings[siPatchBat]);
    if (const auto failure = RunProgram(script)) {
      return Fail(log, Utf8ToCp1251(texts::ProgramNotStarted(
                           texts::kPatchScript, Cp1251ToUtf8(LocalNameToCp1251(script)),
                           texts::StartFailureWords(*failure))));
    }
  }
  log.End(RunLog(), sync_texts::kLogDownloaded);
  return 0;
}

}  // namespace tolvane::sync
