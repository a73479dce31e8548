#pragma once
// The transfers: a file of the update (FetchFile, on the worker or the install's download thread),
// the full client download (on its worker), the size query, and small files. Downloads that may be
// large resume where a cut left them, with a range request checked by If-Range.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "texts/reason.h"
#include "transfer/server_standing.h"
#include "util/disk_floor.h"

namespace tolvane {

inline constexpr std::size_t kTransferChunk = 1024;

// What a download asks for.
struct FetchRequest {
  std::string url;
  std::string local_path;
  std::int64_t limit = -1;  // the most bytes the file may have; -1: no bound
  std::string agent = "TolvaneUpdater";
  // Take up a partial file where it stopped, when its record beside it says which file it is
  // part of and the server still has that file; and keep such a record while it downloads.
  bool resume = false;
  // The same file on further servers, asked in turn when the one before failed after its tries
  // (FetchFileWithRetries).
  std::vector<std::string> mirrors = {};
  // The disk's budget the download keeps to: its floor, with what files being made elsewhere were
  // promised set aside; null: no bound besides the system's own.
  const DiskBudget* disk = nullptr;
  // The run's record of which servers failed lately (FetchFileWithRetries asks the others first);
  // none: every file asks the servers in their order.
  ServerStanding* servers = nullptr;
  // Only these bytes of the file, which must come as asked (206, from `offset`, `length` of
  // them; kNotARange otherwise). They are written into the local file from `write_at` on, over
  // whatever it holds there: several ranges fill one file. Never resumed.
  struct Range {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t write_at = 0;
  };
  std::optional<Range> range = std::nullopt;
  // Set from any thread to end the download at once, even while the server sends nothing: it
  // ends as broken with HttpFailure::Kind::kCancelled, keeps what came and is not tried again.
  const std::atomic<bool>* cancel = nullptr;
};

struct FetchHooks {
  // The answer began: `kept` bytes of the file stay from an earlier try (0: it starts anew).
  std::function<void(std::int64_t kept)> begun = [](std::int64_t) {};
  // After every chunk stored, the empty last one too; it may throw to stop the download, and the
  // file (with its record) keeps what came.
  std::function<void(std::int32_t count)> after_chunk = [](std::int32_t) {};
};

// How a FetchFile ended, the HTTP status of the answer, and why it broke.
struct FetchResult {
  // kRefused: an error status answered the request for the rest of a partial file, which is
  // left as it was for a later try.
  // kDiskFloor: the body would have taken the disk below its floor; the file was removed.
  // kNotARange: a range was asked for and the answer was not that range (the whole file, another
  // part, fewer bytes); nothing of it was kept as the range.
  enum class End {
    kComplete,
    kNotOpened,
    kBroken,
    kTooLong,
    kRefused,
    kDiskFloor,
    kNotARange
  } end = End::kNotOpened;
  int status = 0;
  platform::HttpFailure failure;
  std::int64_t kept = 0;                            // bytes taken up from an earlier try
  std::int64_t received = 0;                        // bytes this try stored
  std::optional<std::chrono::seconds> retry_after;  // what a 429 or 503 answer asked for
  std::string url;                                  // of the last try
};

// Downloads `request.url` into `request.local_path`. A body longer than the limit is cut at the
// first byte past it and the file removed (kTooLong); a broken transfer keeps what came (kBroken);
// a URL that cannot be opened leaves the file alone (kNotOpened). Otherwise what the server sends
// is what is stored, an error page too (the caller judges the status), except that a partial file
// being taken up is left as it is under an error status (kRefused). Throws when the file cannot be
// created or written (after removing what was written).
FetchResult FetchFile(const FetchRequest& request, const FetchHooks& hooks);

// Why a download that did not succeed failed, for the log (Windows-1251).
std::string FetchFailureText(const FetchResult& result);

using BeforeRetry = std::function<void(const std::string& url, const std::string& why,
                                       std::chrono::milliseconds wait)>;

// FetchFile, tried again after a failure that may pass: no connection, a time-out, a transfer that
// broke or came too slowly, an answer 5xx or 429; not after a definite one (another status, a
// failed certificate or redirect, a body too long). Up to HttpTimeouts::retries more tries, after
// waits that double (or what Retry-After asks, up to a minute); a try that stored a good part of
// the file counts as progress, not as a failed try, when a resumed file is taken up. Then each
// mirror in turn, the same way; with `request.servers`, a server that failed its tries lately is
// asked last, and one whose rest is over first but with a single try. Before each new try,
// `before_retry(url, why, wait)` is told the URL that failed and why, and waits `wait` (it may
// throw to stop).
FetchResult FetchFileWithRetries(const FetchRequest& request, const FetchHooks& hooks,
                                 const BeforeRetry& before_retry);

// What FetchFullClientFile tells as it goes, on its own thread: `step_by` after every chunk with
// the chunk's size; `begun(kept)` when an answer begins, with the bytes a resumed download keeps;
// `retrying(url, why, wait)` before each try that is repeated after `wait`.
struct FullClientDownloadHooks {
  std::function<void(std::int32_t)> step_by;
  std::function<void(std::int64_t kept)> begun = [](std::int64_t) {};
  BeforeRetry retrying = [](const std::string&, const std::string&, std::chrono::milliseconds) {};
};

// Downloads `url` into `local_path` with `agent` as User-Agent, taking up a partial file that a
// cut or an earlier start left with its record, and trying again after failures that may pass;
// stops after the chunk in progress, or a wait between tries, once `cancel` is set (from any
// thread). True when the body was stored or the download was cancelled; false when the URL could
// not be opened (no file is made), the transfer broke (the file keeps what came, to be taken up
// next time) or the server answered with an error status; then `why`, when given, says why.
// Throws when the local file cannot be created or written.
bool FetchFullClientFile(const std::string& url, const std::string& local_path,
                         const std::string& agent, const FullClientDownloadHooks& hooks,
                         const std::atomic<bool>& cancel, Reason* why = nullptr);

// A small file (a signature, a version file) read whole into memory, bounded by `cap`.
struct SmallFile {
  enum class Outcome { kRead, kNoAnswer, kBroken, kTooLong } outcome = Outcome::kNoAnswer;
  int status = 0;  // the HTTP status of the answer
  platform::HttpFailure failure;
  std::string body;
};
// `cancel`: as FetchRequest::cancel.
SmallFile FetchSmallFile(const std::string& url, std::size_t cap,
                         const std::atomic<bool>* cancel = nullptr);

// The Content-Length of `url`, asked without cache; 0 when there is none or the URL cannot be
// opened. Throws EConvertError when the header is not a signed 64-bit number (a full client
// archive is several GiB).
std::int64_t GetUrlSize(const std::string& url);

}  // namespace tolvane
