#include "update/transfers.h"

#include <array>
#include <memory>
#include <optional>

#include "platform/http.h"
#include "update/files_thread.h"
#include "util/integer.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// Length of the buffer the Content-Length is read into, its closing NUL included.
constexpr std::size_t kContentLengthBuffer = 20;

}  // namespace

bool GFilesThread::FetchToFile(const std::string& url, const std::string& local_path) {
  ProgressValue = 0;
  bool complete = false;
  if (const auto response = platform::HttpResponse::Open(
          {.url = url, .agent = "TolvaneUpdater", .delete_cache_entry = true})) {
    TFileStream file(local_path, TFileStream::Access::kCreate);
    TBufferedWriter writer(file);
    std::array<char, kTransferChunk> chunk;
    for (;;) {
      const std::int64_t count = response->Read(chunk.data(), chunk.size());
      if (count < 0) break;
      writer.WriteBuffer(chunk.data(), static_cast<std::int32_t>(count));
      ProgressValue += static_cast<std::int32_t>(count);
      SetFileProgress();
      if (count == 0) {
        complete = true;
        break;
      }
    }
    writer.Flush();
  }
  ProgressValue = 0;
  SetFileProgress();
  return complete;
}

bool FetchPatchFile(const std::string& url, const std::string& local_path, const std::string& agent,
                    const PatchDownloadHooks& hooks, const bool& cancel) {
  const auto response = platform::HttpResponse::Open({.url = url, .agent = agent});
  if (!response) return false;
  TFileStream file(local_path, TFileStream::Access::kCreate);
  TBufferedWriter writer(file);
  std::array<char, kTransferChunk> chunk;
  for (;;) {
    const std::int64_t count = response->Read(chunk.data(), chunk.size());
    if (count < 0) {
      writer.Flush();
      return false;
    }
    writer.WriteBuffer(chunk.data(), static_cast<std::int32_t>(count));
    hooks.process_messages();
    hooks.step_by(static_cast<std::int32_t>(count));
    if (count == 0 || cancel) {
      writer.Flush();
      return true;
    }
  }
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
