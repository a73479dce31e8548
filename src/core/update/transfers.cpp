#include "update/transfers.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/http.h"
#include "update/files_thread.h"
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

bool GFilesThread::FetchToFile(const std::string& url, const std::string& local_path,
                               std::int64_t limit) {
  ProgressValue = 0;
  bool complete = false;
  last_fetch_status_ = 0;
  last_fetch_too_long_ = false;
  std::int64_t received = 0;
  if (const auto response = platform::HttpResponse::Open(
          {.url = url, .agent = "TolvaneUpdater", .delete_cache_entry = true},
          &last_fetch_failure_)) {
    last_fetch_status_ = response->Status();
    const BodyEnd end = StoreBody(*response, local_path, [&](std::int32_t count) {
      received += count;
      // A server cannot make a file larger than the list says: nothing past it is stored.
      if (limit >= 0 && received > limit) return false;
      ProgressValue += count;
      Counts.bytes += count;
      SetFileProgress();
      return true;
    });
    complete = end == BodyEnd::kComplete;
    if (end == BodyEnd::kStopped) {
      last_fetch_too_long_ = true;
    } else if (!complete) {
      last_fetch_failure_ = response->Failure();
    }
  }
  if (last_fetch_too_long_) platform::RemoveFile(local_path);
  ProgressValue = 0;
  SetFileProgress();
  return complete;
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

std::int32_t GetUrlSize(const std::string& url) {
  const auto response =
      platform::HttpResponse::Open({.url = url, .agent = "GetUrlSize", .reload = true});
  if (!response) return 0;
  const std::optional<std::string> length = response->ContentLength();
  if (!length || length->size() >= kContentLengthBuffer) return 0;
  return StrToInt(*length);
}

}  // namespace tolvane
