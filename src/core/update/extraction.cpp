// The worker's extraction of one .bz2 file into its target, with progress on the file gauge.

#include <memory>
#include <vector>

#include "platform/files.h"
#include "update/bzip2_stream.h"
#include "update/files_thread.h"

namespace tolvane {
namespace {

constexpr std::int32_t kTransferSize = 65536;

// Deletes the compressed file when the extraction is over, however it ended, once it was opened.
// Declared before the file's stream, so the file is closed first (Windows keeps an open file).
struct DeleteOnExit {
  const std::string& path;
  bool armed = false;
  ~DeleteOnExit() {
    if (armed) platform::RemoveFile(path);
  }
};

}  // namespace

void GFilesThread::ExtractBz2File(const std::string& compressed_path,
                                  const std::string& target_path) {
  DeleteOnExit delete_compressed{compressed_path};
  TFileStream compressed(compressed_path, TFileStream::Access::kRead);
  delete_compressed.armed = true;
  TFileStream target(target_path, TFileStream::Access::kCreate);
  DecompressTo(compressed, target);
}

void GFilesThread::DecompressTo(TStream& source, TStream& target) {
  ExtractSource = &source;
  try {
    ProgressValue = static_cast<std::int32_t>(source.Size());
    GaugeSelector = kFileGauge;
    SetGaugeMax();
    CopyDecompressed(source, target);
  } catch (...) {
    try {
      EndFileProgress();
    } catch (...) {
      // The extraction's own error is the one that goes to the caller.
    }
    throw;
  }
  EndFileProgress();
}

void GFilesThread::CopyDecompressed(TStream& source, TStream& target) {
  const auto decompression = std::make_unique<TBZDecompressionStream>(source);
  decompression->OnProgress = [this](TCustomBZip2Stream&) {
    ProgressValue = static_cast<std::int32_t>(ExtractSource->Position());
    SetFileProgress();
  };
  std::vector<char> buffer(kTransferSize);
  for (std::int32_t count; (count = decompression->Read(buffer.data(), kTransferSize)) > 0;) {
    target.WriteBuffer(buffer.data(), count);
  }
}

void GFilesThread::EndFileProgress() {
  ExtractSource = nullptr;
  ProgressValue = 0;
  SetFileProgress();
}

}  // namespace tolvane
