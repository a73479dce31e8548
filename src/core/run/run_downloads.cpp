#include "run/run_downloads.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "bzip2/extraction.h"
#include "run/gauge_scale.h"
#include "run/gauge_steps.h"
#include "transfer/transfers.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

// The wait between tries, cut short by a stop: the next try then ends at once, and the run at its
// next notification.
void AwaitUnlessStopped(const RunContext& run, std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kSlice{50};
  for (auto left = wait; left.count() > 0; left -= kSlice) {
    if (run.options.stop != nullptr && run.options.stop->load()) return;
    std::this_thread::sleep_for(std::min(left, kSlice));
  }
}

}  // namespace

FetchOutcome FetchToFile(RunContext& run, const std::string& url, const std::string& local_path,
                         std::int64_t limit) {
  std::int32_t received = 0;
  GaugeSteps steps(
      [&run](const std::vector<std::int32_t>& values) { run.PassFileProgress(values); });
  const FetchResult result = FetchFileWithRetries(
      {.url = url,
       .local_path = local_path,
       .limit = limit,
       .mirrors = MirrorsOf(run.options, url),
       .disk = &run.disk,
       .servers = &run.servers,
       .cancel = run.options.stop},
      {.after_chunk =
           [&run, &received, &steps](std::int32_t count) {
             received += count;
             run.results.bytes += count;
             steps.Add(received);
           }},
      [&run, &received, &steps](const std::string& failed, const std::string& why,
                                std::chrono::milliseconds wait) {
        run.results.NoteRetry(WithoutCredentials(failed) + ": " + why);
        received = 0;
        steps.Add(received);
        steps.Flush();
        AwaitUnlessStopped(run, wait);
      });
  steps.Flush();
  run.state.progress_value = 0;
  run.SetFileProgress();
  return {.stored = result.end == FetchResult::End::kComplete,
          .too_long = result.end == FetchResult::End::kTooLong,
          .below_disk_floor = result.end == FetchResult::End::kDiskFloor,
          .status = result.status,
          .failure = result.failure,
          .url = result.url};
}

std::vector<std::string> TreesOf(const RunOptions& options) {
  std::vector<std::string> trees = {options.updates_url};
  for (std::string base : options.mirrors) {
    if (base.empty()) continue;
    if (base.back() != '/') base += '/';
    trees.push_back(std::move(base));
  }
  return trees;
}

std::vector<std::string> MirrorsOf(const RunOptions& options, const std::string& url) {
  std::vector<std::string> mirrors;
  const std::string& base_url = options.updates_url;
  // An empty base would match every URL, so it is ruled out first. With base `A/` and mirror `B`,
  // `A/x` gives `B/x`; a URL outside the base has no mirrors.
  if (base_url.empty() || url.compare(0, base_url.size(), base_url) != 0) return mirrors;
  const std::vector<std::string> trees = TreesOf(options);
  // The first tree is the updates server itself, which `url` already names.
  for (auto tree = trees.begin() + 1; tree != trees.end(); ++tree) {
    mirrors.push_back(*tree + url.substr(base_url.size()));
  }
  return mirrors;
}

void ExtractBz2File(RunContext& run, const std::string& compressed_path,
                    const std::string& target_path, std::int64_t max_output) {
  std::optional<GaugeScale> scale;
  ExtractFile(compressed_path, target_path,
              {.disk = &run.disk, .max_output = max_output, .jobs = run.options.jobs},
              {.gauge_max =
                   [&run, &scale](std::int64_t maximum) {
                     scale.emplace(maximum);
                     run.state.progress_value = (*scale)(maximum);
                     run.state.gauge_selector = RunState::kFileGauge;
                     run.SetGaugeMax();
                   },
               .progress =
                   [&run, &scale](std::int64_t value) {
                     run.state.progress_value = scale ? (*scale)(value) : 0;
                     run.SetFileProgress();
                   }});
}

}  // namespace tolvane
