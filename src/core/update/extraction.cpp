// The worker's extraction of one .bz2 file into its target, with progress on the file gauge.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "update/bzip2_decoder.h"
#include "update/files_thread.h"

namespace tolvane {
namespace {

constexpr std::int32_t kTransferSize = 65536;
// How often, in bytes written, an extraction looks at the free space: each look asks for this much
// above the reserve, and costs next to nothing against a MiB of bzip2 work.
constexpr std::int64_t kDiskCheckInterval = 1 << 20;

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

EExtractionLimit::EExtractionLimit(Kind kind, std::uint64_t limit)
    : Exception(kind == Kind::kDiskReserve
                    ? "less than " + std::to_string(limit) + " bytes would be left on the disk"
                    : "the output is larger than " + std::to_string(limit) + " bytes"),
      kind(kind),
      limit(limit) {}

void GFilesThread::ExtractBz2File(const std::string& compressed_path,
                                  const std::string& target_path, std::int64_t max_output) {
  DeleteOnExit delete_compressed{compressed_path};
  TFileStream compressed(compressed_path, TFileStream::Access::kRead);
  delete_compressed.armed = true;
  TFileStream target(target_path, TFileStream::Access::kCreate);
  DecompressTo(compressed, target,
               {target_path.substr(0, platform::FolderPartLength(target_path)), max_output});
}

void GFilesThread::DecompressTo(TStream& source, TStream& target, const OutputBounds& bounds) {
  ExtractSource = &source;
  try {
    ProgressValue = static_cast<std::int32_t>(source.Size());
    GaugeSelector = kFileGauge;
    SetGaugeMax();
    CopyDecompressed(source, target, bounds);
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

void GFilesThread::CopyDecompressed(TStream& source, TStream& target, const OutputBounds& bounds) {
  const auto decompression =
      std::make_unique<Bzip2Decoder>(source, Bzip2DecoderOptions{.jobs = Jobs});
  decompression->OnProgress = [this, &decompression] {
    ProgressValue = static_cast<std::int32_t>(decompression->Consumed());
    SetFileProgress();
  };
  std::vector<char> buffer(kTransferSize);
  std::int64_t written = 0;
  std::int64_t next_disk_check = 0;
  for (std::int32_t count; (count = decompression->Read(buffer.data(), kTransferSize)) > 0;) {
    written += count;
    if (bounds.max_output >= 0 && written > bounds.max_output) {
      throw EExtractionLimit(EExtractionLimit::Kind::kTooLarge,
                             static_cast<std::uint64_t>(bounds.max_output));
    }
    if (written >= next_disk_check) {
      CheckDiskReserve(bounds.folder);
      next_disk_check = written + kDiskCheckInterval;
    }
    target.WriteBuffer(buffer.data(), count);
  }
}

// Throws EExtractionLimit when the next interval's bytes would leave less than the reserve free.
void GFilesThread::CheckDiskReserve(const std::string& folder) const {
  const std::optional<std::uint64_t> free = platform::FreeDiskSpace(folder);
  if (free && *free < DiskReserve + kDiskCheckInterval) {
    throw EExtractionLimit(EExtractionLimit::Kind::kDiskReserve, DiskReserve);
  }
}

void GFilesThread::EndFileProgress() {
  ExtractSource = nullptr;
  ProgressValue = 0;
  SetFileProgress();
}

}  // namespace tolvane
