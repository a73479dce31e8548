#pragma once
// The run's own downloads and extractions (the manifest, the launcher's new copy), shown on the
// file gauge, and the mirrors a download of the published tree may fall back on. Worker thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/http.h"
#include "run/run_context.h"

namespace tolvane {

// How a FetchToFile ended.
struct FetchOutcome {
  bool stored = false;            // the whole body was stored (whatever its HTTP status)
  bool too_long = false;          // the body passed the limit, and the partial file was removed
  bool below_disk_floor = false;  // the body would have taken the disk below the run's floor
  int status = 0;                 // of the last answer
  platform::HttpFailure failure;  // why the transfer failed, when it did
  std::string url;                // of the server, of the mirrors too, that gave the last answer
};

// Downloads `url` into `local_path` with file-gauge progress after every 1024-byte chunk, handed
// to the main thread a batch at a time. Not stored: the URL could not be opened (the file is not
// touched) or the transfer broke (the file keeps what came). A body longer than `limit` bytes
// (when given) is cut at the first byte past it, and the partial file removed.
FetchOutcome FetchToFile(RunContext& run, const std::string& url, const std::string& local_path,
                         std::int64_t limit = -1);

// The published trees: the options' updates_url, then each mirror, each ending in "/".
std::vector<std::string> TreesOf(const RunOptions& options);

// The same file as `url` under the options' updates_url on each mirror, in order; none for another
// URL.
std::vector<std::string> MirrorsOf(const RunOptions& options, const std::string& url);

// Extracts the bzip2 file into `target` with file-gauge progress, then deletes the compressed
// file whatever the outcome (unless it could not be opened). Throws on failure, and
// EExtractionLimit when the output would take the disk's reserve or pass `max_output` bytes
// (when given); the target keeps what was written, for the caller to remove.
void ExtractBz2File(RunContext& run, const std::string& compressed_path,
                    const std::string& target_path, std::int64_t max_output = -1);

}  // namespace tolvane
