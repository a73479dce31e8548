#pragma once
// The transfers: a file of the update (FetchFile, on the worker or the install's download thread),
// the full patch download and the size query (main thread), and small files. None looks at the
// HTTP status: what the server sends is what is stored.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/http.h"

namespace tolvane {

inline constexpr std::size_t kTransferChunk = 1024;

// How a FetchFile ended, the HTTP status of the answer stored, and why it broke.
struct FetchResult {
  enum class End { kComplete, kNotOpened, kBroken, kTooLong } end = End::kNotOpened;
  int status = 0;
  platform::HttpFailure failure;
};

// Downloads `url` into `local_path` (made anew), calling `after_chunk(count, received)` after
// every chunk is stored, the empty last one too; it may throw to stop the download, and the file
// keeps what came. A body longer than `limit` bytes (when given) is cut at the first byte past it
// and the file removed (kTooLong); a broken transfer keeps what came (kBroken); a URL that cannot
// be opened leaves the file alone (kNotOpened). Throws when the file cannot be created or written
// (after removing what was written).
FetchResult FetchFile(const std::string& url, const std::string& local_path, std::int64_t limit,
                      const std::function<void(std::int32_t count)>& after_chunk);

// FetchFile, tried again after a failure that may pass: no connection, a time-out, a transfer that
// broke or came too slowly, an answer 5xx or 429; not after a definite one (another status, a
// failed certificate or redirect, a body too long). Up to HttpTimeouts::retries more tries;
// before each, `before_retry(why, wait)` is told why the last one failed and waits `wait` (it may
// throw to stop). The file is made anew for each try.
using BeforeRetry = std::function<void(const std::string& why, std::chrono::milliseconds wait)>;
FetchResult FetchFileWithRetries(const std::string& url, const std::string& local_path,
                                 std::int64_t limit,
                                 const std::function<void(std::int32_t count)>& after_chunk,
                                 const BeforeRetry& before_retry);

// What the caller of FetchPatchFile lends it: after every chunk, `process_messages` lets the window
// handle pending events (a click on the cancel button among them), then `step_by` advances the
// progress bar by the chunk's size.
struct PatchDownloadHooks {
  std::function<void()> process_messages;
  std::function<void(std::int32_t)> step_by;
};

// Downloads `url` into `local_path` with `agent` as User-Agent; stops after the chunk in progress
// once `cancel` is set. True when the body was stored or the download was cancelled; false when
// the URL could not be opened (no file is made) or the transfer broke (the file keeps what came).
// Throws when the local file cannot be created or written.
bool FetchPatchFile(const std::string& url, const std::string& local_path, const std::string& agent,
                    const PatchDownloadHooks& hooks, const bool& cancel);

// A small file (a signature, a version file) read whole into memory, bounded by `cap`.
struct SmallFile {
  enum class Outcome { kRead, kNoAnswer, kBroken, kTooLong } outcome = Outcome::kNoAnswer;
  int status = 0;  // the HTTP status of the answer
  platform::HttpFailure failure;
  std::string body;
};
SmallFile FetchSmallFile(const std::string& url, std::size_t cap);

// The Content-Length of `url`, asked without cache; 0 when there is none or the URL cannot be
// opened. Throws EConvertError when the header is not a signed 64-bit number (a full client
// archive is several GiB).
std::int64_t GetUrlSize(const std::string& url);

}  // namespace tolvane
