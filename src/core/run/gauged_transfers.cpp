// The run's own downloads and extractions (the manifest, the launcher's new copy), shown on the
// file gauge, and the mirrors a download of the published tree may fall back on.

#include <optional>
#include <thread>

#include "codec/extraction.h"
#include "run/files_thread.h"
#include "run/gauge_scale.h"
#include "run/gauge_steps.h"
#include "run/run_log.h"
#include "transfer/transfers.h"

namespace tolvane {

// Each chunk's count goes through GaugeSteps and PassFileProgress to the view. The last_fetch_
// fields are set on failure too, so a caller can ask why after a false.
bool GFilesThread::FetchToFile(const std::string& url, const std::string& local_path,
                               std::int64_t limit) {
  std::int32_t received = 0;
  GaugeSteps steps([this](const std::vector<std::int32_t>& values) { PassFileProgress(values); });
  const FetchResult result = FetchFileWithRetries(
      {.url = url, .local_path = local_path, .limit = limit, .mirrors = MirrorsOf(url)},
      {.after_chunk =
           [this, &received, &steps](std::int32_t count) {
             received += count;
             // Not taken back at a retry, unlike `received`: a try that broke after 3,000 bytes
             // and one that brought 10,000 add up to 13,000.
             Counts.bytes += count;
             steps.Add(received);
           }},
      [this, &received, &steps](const std::string& failed, const std::string& why,
                                std::chrono::milliseconds wait) {
        Retries.push_back(WithoutCredentials(failed) + ": " + why);
        received = 0;
        steps.Add(received);
        // Flushed before the sleep, so that the gauge drops to zero at once and not after the
        // wait.
        steps.Flush();
        std::this_thread::sleep_for(wait);
      });
  // Steps added since the last tick are still kept; without this the view would miss the end of
  // the download.
  steps.Flush();
  last_fetch_status_ = result.status;
  last_fetch_too_long_ = result.end == FetchResult::End::kTooLong;
  last_fetch_failure_ = result.failure;
  last_fetch_url_ = result.url;
  ProgressValue = 0;
  SetFileProgress();
  return result.end == FetchResult::End::kComplete;
}

// The main thread reads ProgressValue only inside the hand-off, while the worker waits for it.
void GFilesThread::PassFileProgress(const std::vector<std::int32_t>& values) {
  main_thread_.RunOnMainThread([this, &values] {
    for (const std::int32_t value : values) {
      ProgressValue = value;
      view_.SetFileProgress(ProgressValue);
    }
  });
}

std::vector<std::string> GFilesThread::MirrorsOf(const std::string& url) const {
  std::vector<std::string> mirrors;
  // An empty UpdatesUrl would match as a prefix of every URL, so it is ruled out first.
  if (UpdatesUrl.empty() || url.compare(0, UpdatesUrl.size(), UpdatesUrl) != 0) return mirrors;
  // `base` is a copy, so the slash added below does not change UpdatesMirrors.
  for (std::string base : UpdatesMirrors) {
    if (base.empty()) continue;
    if (base.back() != '/') base += '/';
    mirrors.push_back(base + url.substr(UpdatesUrl.size()));
  }
  return mirrors;
}

void GFilesThread::ExtractBz2File(const std::string& compressed_path,
                                  const std::string& target_path, std::int64_t max_output) {
  // Empty until the maximum is known; progress reported before that shows as 0.
  std::optional<GaugeScale> scale;
  ExtractFile(compressed_path, target_path,
              {.disk_reserve = DiskReserve, .max_output = max_output, .jobs = Jobs},
              {.gauge_max =
                   [this, &scale](std::int64_t maximum) {
                     scale.emplace(maximum);
                     // The maximum and later values share one scale: 3 GiB is shifted by one bit
                     // and shown as 1,610,612,736.
                     ProgressValue = (*scale)(maximum);
                     GaugeSelector = kFileGauge;
                     SetGaugeMax();
                   },
               .progress =
                   [this, &scale](std::int64_t value) {
                     ProgressValue = scale ? (*scale)(value) : 0;
                     SetFileProgress();
                   }});
}

}  // namespace tolvane
