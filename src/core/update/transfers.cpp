#include "update/transfers.h"

#include <array>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/http.h"
#include "update/download_pace.h"
#include "update/failure_reasons.h"
#include "update/files_thread.h"
#include "update/run_log.h"
#include "util/integer.h"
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

// Creates `local_path` and copies the body into it (see CopyBody). A write that fails (a full
// disk, say) removes the partial file before the error goes on: it could not be used, and a full
// disk is not left full.
template <typename AfterChunk>
BodyEnd StoreBody(platform::HttpResponse& response, const std::string& local_path,
                  AfterChunk&& after_chunk) {
  std::optional<TFileStream> file(std::in_place, local_path, TFileStream::Access::kCreate);
  try {
    return CopyBody(response, *file, std::forward<AfterChunk>(after_chunk));
  } catch (const EWriteError&) {
    file.reset();  // closed first: Windows removes no open file
    platform::RemoveFile(local_path);
    throw;
  }
}

}  // namespace

FetchResult FetchFile(const std::string& url, const std::string& local_path, std::int64_t limit,
                      const std::function<void(std::int32_t count)>& after_chunk) {
  FetchResult result;
  const auto response = platform::HttpResponse::Open(
      {.url = url, .agent = "TolvaneUpdater", .delete_cache_entry = true}, &result.failure);
  if (!response) return result;
  result.status = response->Status();
  std::int64_t received = 0;
  const BodyEnd end = StoreBody(*response, local_path, [&](std::int32_t count) {
    received += count;
    // A server cannot make a file larger than the list says: nothing past it is stored.
    if (limit >= 0 && received > limit) return false;
    after_chunk(count);
    return true;
  });
  switch (end) {
    case BodyEnd::kComplete:
      result.end = FetchResult::End::kComplete;
      break;
    case BodyEnd::kStopped:
      result.end = FetchResult::End::kTooLong;
      platform::RemoveFile(local_path);
      break;
    case BodyEnd::kBroken:
      result.end = FetchResult::End::kBroken;
      result.failure = response->Failure();
      break;
  }
  return result;
}

namespace {

// Why a try failed when it may pass with time; empty for a definite outcome.
std::string PassingFailure(const FetchResult& result) {
  using End = FetchResult::End;
  using Kind = platform::HttpFailure::Kind;
  if (result.end == End::kComplete) {
    const bool passing = result.status >= 500 || result.status == 429;
    return passing ? "HTTP " + std::to_string(result.status) : std::string();
  }
  if (result.end == End::kTooLong) return {};
  switch (result.failure.kind) {
    case Kind::kUnreachable:
    case Kind::kTimedOut:
    case Kind::kBroken:
    case Kind::kTooSlow:
      return reasons::HttpFailureText(result.failure);
    default:
      return {};
  }
}

}  // namespace

FetchResult FetchFileWithRetries(const std::string& url, const std::string& local_path,
                                 std::int64_t limit,
                                 const std::function<void(std::int32_t count)>& after_chunk,
                                 const BeforeRetry& before_retry) {
  const platform::HttpTimeouts timeouts = platform::GetHttpTimeouts();
  std::chrono::milliseconds wait = timeouts.retry_wait;
  for (int retry = 0;; ++retry) {
    FetchResult result = FetchFile(url, local_path, limit, after_chunk);
    const std::string why = PassingFailure(result);
    if (why.empty() || retry >= timeouts.retries) return result;
    before_retry(why, wait);
    wait *= 2;
  }
}

bool GFilesThread::FetchToFile(const std::string& url, const std::string& local_path,
                               std::int64_t limit) {
  ProgressValue = 0;
  const FetchResult result = FetchFileWithRetries(
      url, local_path, limit,
      [this](std::int32_t count) {
        ProgressValue += count;
        Counts.bytes += count;
        SetFileProgress();
      },
      [this, &url](const std::string& why, std::chrono::milliseconds wait) {
        Retries.push_back(WithoutCredentials(url) + ": " + why);
        ProgressValue = 0;
        SetFileProgress();
        std::this_thread::sleep_for(wait);
      });
  last_fetch_status_ = result.status;
  last_fetch_too_long_ = result.end == FetchResult::End::kTooLong;
  last_fetch_failure_ = result.failure;
  ProgressValue = 0;
  SetFileProgress();
  return result.end == FetchResult::End::kComplete;
}

bool FetchPatchFile(const std::string& url, const std::string& local_path, const std::string& agent,
                    const PatchDownloadHooks& hooks, const bool& cancel) {
  const auto response = platform::HttpResponse::Open({.url = url, .agent = agent});
  if (!response) return false;
  // A cancelled download counts as done: the caller tells the player it was cut.
  return StoreBody(*response, local_path, [&](std::int32_t count) {
           hooks.process_messages();
           hooks.step_by(count);
           return !cancel;
         }) != BodyEnd::kBroken;
}

SmallFile FetchSmallFile(const std::string& url, std::size_t cap) {
  SmallFile file;
  const auto response = platform::HttpResponse::Open(
      {.url = url, .agent = "TolvaneUpdater", .delete_cache_entry = true}, &file.failure);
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
