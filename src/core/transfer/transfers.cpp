#include "transfer/transfers.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/http.h"
#include "texts/failure_reasons.h"
#include "transfer/download_pace.h"
#include "transfer/resume_record.h"
#include "transfer/server_standing.h"
#include "util/disk_floor.h"
#include "util/integer.h"
#include "util/local_path.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// Length of the buffer the Content-Length is read into, its closing NUL included.
constexpr std::size_t kContentLengthBuffer = 20;

enum class BodyEnd { kComplete, kBroken, kStopped };

// Copies the body into `file` chunk by chunk. After each chunk is written (the empty last one
// too), `after_chunk(count)` runs and returns false to stop the copy there.
template <typename AfterChunk>
BodyEnd CopyBody(platform::HttpResponse& response, TFileStream& file, AfterChunk&& after_chunk) {
  TBufferedWriter writer(file);
  std::array<char, kTransferChunk> chunk;
  for (;;) {
    const std::int64_t count = response.Read(chunk.data(), chunk.size());
    if (count < 0) {
      writer.Flush();
      return BodyEnd::kBroken;
    }
    writer.WriteBuffer(chunk.data(), static_cast<std::int32_t>(count));
    DownloadPace::Shared().Took(count);
    if (!after_chunk(static_cast<std::int32_t>(count))) {
      writer.Flush();
      return BodyEnd::kStopped;
    }
    if (count == 0) {
      writer.Flush();
      return BodyEnd::kComplete;
    }
  }
}

// A partial file that may be taken up: its size, when its record says which file it belongs to
// and it is not already whole (a range past the end would only be refused).
struct Partial {
  std::int64_t size = 0;
  ResumeRecord record;
};

std::optional<Partial> FindPartial(const std::string& local_path) {
  const std::optional<ResumeRecord> record = ReadResumeRecord(local_path);
  // Appending goes only to a plain file of ours: anything else under the name is fetched anew.
  if (!record || !platform::IsPlainFile(local_path)) return std::nullopt;
  std::int64_t size = 0;
  try {
    TFileStream file(local_path, TFileStream::Access::kRead);
    size = file.Size();
  } catch (const EStreamError&) {
    return std::nullopt;
  }
  if (size <= 0 || (record->total >= 0 && size >= record->total)) return std::nullopt;
  return Partial{size, *record};
}

// The part of the file an answer holds, as its Content-Range says; nothing without one.
std::optional<ContentRange> AnsweredRange(const platform::HttpResponse& response) {
  const std::optional<std::string> header = response.Header("Content-Range");
  return header ? ParseContentRange(*header) : std::nullopt;
}

// True when a 206 answer continues `partial`: from its end, and of the same whole size.
bool Continues(const platform::HttpResponse& response, const Partial& partial) {
  const std::optional<ContentRange> range = AnsweredRange(response);
  return range && range->first == partial.size &&
         (partial.record.total < 0 || range->total == partial.record.total);
}

// Opens the local file for the body: taken up at `kept`, or made anew. A file that cannot be
// written is removed before the error goes on: it could not be used, and a full disk is not left
// full.
std::optional<TFileStream> OpenTarget(const std::string& local_path, std::int64_t kept) {
  std::optional<TFileStream> file;
  if (kept > 0) {
    file.emplace(local_path, TFileStream::Access::kContinue);
    file->SetPosition(kept);
  } else {
    file.emplace(local_path, TFileStream::Access::kCreate);
  }
  return file;
}

std::optional<std::chrono::seconds> RetryAfter(const platform::HttpResponse& response) {
  const int status = response.Status();
  if (status != 429 && status != 503) return std::nullopt;
  const std::optional<std::string> header = response.Header("Retry-After");
  // Only the seconds form: a date would need the server's clock to agree with ours.
  const std::optional<std::int64_t> seconds = header ? ParseInteger64(*header) : std::nullopt;
  if (!seconds || *seconds < 0) return std::nullopt;
  return std::chrono::seconds(*seconds);
}

// Keeps beside the download what the answer says of the file, for a try after a cut; without a
// record, a cut leaves a file that is only ever fetched whole again.
void KeepRecord(const std::string& local_path, const platform::HttpResponse& response) {
  const ResumeRecord record = RecordOf(response);
  if (response.Status() < 300 && record.Usable()) {
    WriteResumeRecord(local_path, record);
  } else {
    platform::RemoveFile(ResumeRecordPath(local_path));
  }
}

// Stores the body after the `result.kept` bytes already there and says how it ended.
void StoreBody(const FetchRequest& request, platform::HttpResponse& response,
               const FetchHooks& hooks, FetchResult& result) {
  // A range goes to its own place in the file; a whole body after what an earlier try kept.
  const std::int64_t write_at = request.range ? request.range->write_at : result.kept;
  std::optional<TFileStream> file = OpenTarget(request.local_path, write_at);
  const std::string folder = FolderOf(request.local_path);
  std::int64_t next_disk_check = 0;
  bool below_floor = false;
  BodyEnd end;
  try {
    end = CopyBody(response, *file, [&](std::int32_t count) {
      // A server cannot make a file larger than the list says: nothing past it is stored.
      if (request.limit >= 0 && result.kept + result.received + count > request.limit) {
        return false;
      }
      // Nor fill the disk with a body without end under a size that would allow it.
      if (request.disk && result.received >= next_disk_check) {
        below_floor = !request.disk->RoomForNext(folder);
        if (below_floor) return false;
        next_disk_check = result.received + kDiskCheckInterval;
      }
      result.received += count;
      hooks.after_chunk(count);
      return true;
    });
  } catch (const EWriteError&) {
    file.reset();  // closed first: Windows removes no open file
    RemovePartialDownload(request.local_path);
    throw;
  }
  file.reset();
  switch (end) {
    case BodyEnd::kComplete:
      result.end = FetchResult::End::kComplete;
      platform::RemoveFile(ResumeRecordPath(request.local_path));
      break;
    case BodyEnd::kStopped:
      result.end = below_floor ? FetchResult::End::kDiskFloor : FetchResult::End::kTooLong;
      RemovePartialDownload(request.local_path);
      break;
    case BodyEnd::kBroken:
      result.end = FetchResult::End::kBroken;
      result.failure = response.Failure();
      break;
  }
}

// A refusal of the range itself, not a trouble that may pass: a 4xx other than 429 (too many
// requests).
bool RefusesRanges(int status) { return status >= 400 && status < 500 && status != 429; }

// True when a 206 answer is exactly the range asked for.
bool IsTheRange(const platform::HttpResponse& response, const FetchRequest::Range& range) {
  const std::optional<ContentRange> answered = AnsweredRange(response);
  return response.Status() == 206 && answered && answered->first == range.offset &&
         answered->last == range.offset + range.length - 1;
}

// One try for a range of the file. A server that sends anything but that range (the whole file
// with 200, a 416, another part) is not asked again: it will answer the same.
FetchResult FetchRangeTry(const FetchRequest& request, const FetchHooks& hooks) {
  const FetchRequest::Range& range = *request.range;
  FetchResult result;
  result.url = request.url;
  const auto response = platform::HttpResponse::Open({.url = request.url,
                                                      .agent = request.agent,
                                                      .range_from = range.offset,
                                                      .range_to = range.offset + range.length - 1,
                                                      .cancel = request.cancel},
                                                     &result.failure);
  if (!response) return result;
  result.status = response->Status();
  result.retry_after = RetryAfter(*response);
  if (result.status >= 400) {
    result.end = FetchResult::End::kRefused;
    return result;
  }
  if (!IsTheRange(*response, range)) {
    result.end = FetchResult::End::kNotARange;
    return result;
  }
  hooks.begun(0);
  FetchRequest bounded = request;
  bounded.limit = range.length;
  StoreBody(bounded, *response, hooks, result);
  if (result.end == FetchResult::End::kComplete && result.received != range.length) {
    result.end = FetchResult::End::kNotARange;
  }
  return result;
}

// One try: `take_up` lets it continue a partial file.
FetchResult FetchTry(const FetchRequest& request, const FetchHooks& hooks, bool take_up) {
  if (request.range) return FetchRangeTry(request, hooks);
  FetchResult result;
  result.url = request.url;
  std::optional<Partial> partial = take_up ? FindPartial(request.local_path) : std::nullopt;
  const auto response =
      platform::HttpResponse::Open({.url = request.url,
                                    .agent = request.agent,
                                    .delete_cache_entry = true,
                                    .range_from = partial ? partial->size : 0,
                                    .if_range = partial ? partial->record.validator : std::string(),
                                    .cancel = request.cancel},
                                   &result.failure);
  if (!response) return result;
  result.status = response->Status();
  result.retry_after = RetryAfter(*response);
  if (partial) {
    const bool rest = result.status == 206 && Continues(*response, *partial);
    if (!rest && (result.status == 206 || result.status == 416)) {
      // Not the rest of this file after all, or a range the server refuses: it comes whole (asked
      // without a range, whatever stays of a partial file that could not be removed).
      RemovePartialDownload(request.local_path);
      return FetchTry(request, hooks, false);
    }
    if (RefusesRanges(result.status)) {
      // A server or CDN that refuses ranges: the file comes whole, once (asked without a range).
      RemovePartialDownload(request.local_path);
      return FetchTry(request, hooks, false);
    }
    if (result.status >= 400) {
      result.end = FetchResult::End::kRefused;  // the partial file waits for a better answer
      return result;
    }
    if (!rest) partial.reset();  // the server sends the whole file
  }
  result.kept = partial ? partial->size : 0;
  // The rest of a file keeps the record of its start: a 206 need not repeat every validator.
  if (request.resume && result.kept == 0) KeepRecord(request.local_path, *response);
  hooks.begun(result.kept);
  StoreBody(request, *response, hooks, result);
  return result;
}

}  // namespace

FetchResult FetchFile(const FetchRequest& request, const FetchHooks& hooks) {
  return FetchTry(request, hooks, request.resume);
}

namespace {

// A try that took up a partial file and stored this much more moved it on: it does not count
// among the failed tries, so that a line that drops every few MiB still gets the whole file. (A
// try that started from the first byte counts: a server that never continues a file would
// otherwise be asked for ever.)
constexpr std::int64_t kProgressingTry = 256 * 1024;
// A server's Retry-After is heeded up to this; a longer wait is not worth a player's time.
constexpr std::chrono::seconds kLongestRetryAfter{60};

// True when a try failed for a cause that may pass with time: no connection (to the server or its
// proxy), a time-out, a transfer that broke or came too slowly, an answer 5xx or 429.
bool MayPass(const FetchResult& result) {
  using End = FetchResult::End;
  using Kind = platform::HttpFailure::Kind;
  switch (result.end) {
    case End::kComplete:
    case End::kRefused:
      return result.status >= 500 || result.status == 429;
    case End::kTooLong:
    case End::kDiskFloor:
    case End::kNotARange:
      return false;
    case End::kNotOpened:
    case End::kBroken:
      break;
  }
  switch (result.failure.kind) {
    case Kind::kHostNotFound:
    case Kind::kNotConnected:
    case Kind::kTimedOut:
    case Kind::kStalled:
    case Kind::kTooSlow:
    case Kind::kBroken:
    case Kind::kProxyNotFound:
      return true;
    // A proxy that refused asks for other credentials; it refuses the next try the same.
    case Kind::kProxyRefused:
    case Kind::kCancelled:
    case Kind::kTls:
    case Kind::kCertificate:
    case Kind::kRedirect:
    case Kind::kBadAddress:
    case Kind::kOther:
      return false;
  }
  return false;
}

bool Succeeded(const FetchResult& result) {
  return result.end == FetchResult::End::kComplete && result.status < 400;
}

FetchResult FetchWithRetries(const FetchRequest& request, const FetchHooks& hooks,
                             const BeforeRetry& before_retry) {
  const platform::HttpTimeouts timeouts = platform::GetHttpTimeouts();
  std::chrono::milliseconds wait = timeouts.retry_wait;
  for (int failed = 0;;) {
    FetchResult result = FetchFile(request, hooks);
    if (!MayPass(result)) return result;
    if (result.kept > 0 && result.received >= kProgressingTry) {
      wait = timeouts.retry_wait;
    } else if (++failed > timeouts.retries) {
      return result;
    }
    std::chrono::milliseconds pause = wait;
    if (result.retry_after) {
      pause = std::max<std::chrono::milliseconds>(
          pause, std::min(*result.retry_after, kLongestRetryAfter));
    }
    before_retry(request.url, FetchFailureText(result), pause);
    wait *= 2;
  }
}

}  // namespace

std::string FetchFailureText(const FetchResult& result) {
  if (result.end == FetchResult::End::kComplete || result.end == FetchResult::End::kRefused) {
    return "HTTP " + std::to_string(result.status);
  }
  if (result.end == FetchResult::End::kTooLong) {
    return reasons::AnswerTooLong();
  }
  if (result.end == FetchResult::End::kNotARange) {
    return reasons::AnswerNotTheRange(result.status);
  }
  return reasons::HttpFailureText(result.failure);
}

FetchResult FetchFileWithRetries(const FetchRequest& request, const FetchHooks& hooks,
                                 const BeforeRetry& before_retry) {
  std::vector<std::string> urls = {request.url};
  urls.insert(urls.end(), request.mirrors.begin(), request.mirrors.end());
  std::vector<ServerStanding::Turn> turns;
  if (request.servers) {
    turns = request.servers->Order(urls);
  } else {
    for (const std::string& url : urls) turns.push_back({url});
  }
  FetchResult result;
  for (std::size_t i = 0; i < turns.size(); ++i) {
    if (i > 0)
      before_retry(result.url, reasons::TryingMirror(FetchFailureText(result), turns[i].url), {});
    FetchRequest on_server = request;
    on_server.url = turns[i].url;
    result = turns[i].single_try ? FetchFile(on_server, hooks)
                                 : FetchWithRetries(on_server, hooks, before_retry);
    if (request.servers) {
      if (MayPass(result)) {
        request.servers->Failed(turns[i].url);
      } else {
        request.servers->Answered(turns[i].url);
      }
    }
    // A full disk is no server's fault: no other server helps; nor is a cancel.
    if (Succeeded(result) || result.end == FetchResult::End::kDiskFloor) break;
    if (request.cancel != nullptr && request.cancel->load()) break;
  }
  return result;
}

namespace {

// Thrown through a full client download once the player cancelled it.
struct FullClientCancelled {};

}  // namespace

bool FetchFullClientFile(const std::string& url, const std::string& local_path,
                         const std::string& agent, const FullClientDownloadHooks& hooks,
                         const std::atomic<bool>& cancel, Reason* why) {
  // The archive is the largest download there is: it too leaves the disk its reserve. It runs
  // without an update run, so the budget is its own.
  const DiskBudget disk(
      DiskFloor(kDefaultDiskReserve, platform::FreeDiskSpace(FolderOf(local_path))));
  FetchResult result;
  try {
    result = FetchFileWithRetries(
        {.url = url,
         .local_path = local_path,
         .agent = agent,
         .resume = true,
         .disk = &disk,
         .cancel = &cancel},
        {.begun = hooks.begun,
         .after_chunk =
             [&](std::int32_t count) {
               hooks.step_by(count);
               if (cancel) throw FullClientCancelled{};
             }},
        [&](const std::string& failed, const std::string& why, std::chrono::milliseconds wait) {
          hooks.retrying(failed, why, wait);
          // A cancel ends the wait too.
          constexpr std::chrono::milliseconds kSlice{50};
          for (auto left = wait; left.count() > 0 && !cancel; left -= kSlice) {
            std::this_thread::sleep_for(std::min(left, kSlice));
          }
          if (cancel) throw FullClientCancelled{};
        });
  } catch (const FullClientCancelled&) {
    return true;  // a cancelled download counts as done: the caller tells the player it was cut
  }
  if (cancel) return true;  // cancelled while the server sent nothing
  const bool stored = Succeeded(result);
  // An error page is not the archive: it is not left under the archive's name.
  if (result.status >= 400 && result.end != FetchResult::End::kRefused) {
    RemovePartialDownload(local_path);
  }
  if (!stored && why) {
    *why = result.end == FetchResult::End::kDiskFloor
               ? reasons::DiskReserveReached(local_path.substr(FolderOf(local_path).size()),
                                             disk.Floor())
               : reasons::FullClientNotFetched(url, result.status, result.failure);
  }
  return stored;
}

SmallFile FetchSmallFile(const std::string& url, std::size_t cap, const std::atomic<bool>* cancel) {
  SmallFile file;
  const auto response = platform::HttpResponse::Open(
      {.url = url, .agent = "TolvaneUpdater", .delete_cache_entry = true, .cancel = cancel},
      &file.failure);
  if (!response) return file;
  file.status = response->Status();
  std::array<char, kTransferChunk> chunk;
  for (;;) {
    const std::int64_t count = response->Read(chunk.data(), chunk.size());
    if (count < 0) {
      file.failure = response->Failure();
      file.outcome = SmallFile::Outcome::kBroken;
      return file;
    }
    if (count == 0) break;
    // An answer past the cap is not read on: a server cannot make this grow without end.
    if (file.body.size() + static_cast<std::size_t>(count) > cap) {
      file.outcome = SmallFile::Outcome::kTooLong;
      return file;
    }
    file.body.append(chunk.data(), static_cast<std::size_t>(count));
  }
  file.outcome = SmallFile::Outcome::kRead;
  return file;
}

std::int64_t GetUrlSize(const std::string& url) {
  const auto response =
      platform::HttpResponse::Open({.url = url, .agent = "GetUrlSize", .reload = true});
  if (!response) return 0;
  const std::optional<std::string> length = response->ContentLength();
  if (!length || length->size() >= kContentLengthBuffer) return 0;
  return StrToInt64(*length);
}

}  // namespace tolvane
