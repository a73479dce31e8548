#include "bzip2/extraction.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bzip2/bzip2_decoder.h"
#include "platform/files.h"
#include "util/disk_floor.h"
#include "util/local_path.h"
#include "util/stream.h"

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

// Throws EExtractionLimit when the next interval's bytes would leave less than the floor free.
void CheckDiskReserve(const std::string& folder, const DiskBudget* disk) {
  if (disk && !disk->RoomForNext(folder)) {
    throw EExtractionLimit(EExtractionLimit::Kind::kDiskReserve, disk->Floor());
  }
}

void CopyDecompressed(TStream& source, TStream& target, const std::string& folder,
                      const ExtractionBounds& bounds, const ExtractionSteps& steps,
                      MD5Context* digest) {
  const auto decompression =
      std::make_unique<Bzip2Decoder>(source, Bzip2DecoderOptions{.jobs = bounds.jobs});
  decompression->OnProgress = [&steps, &decompression] {
    steps.progress(decompression->Consumed());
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
      CheckDiskReserve(folder, bounds.disk);
      next_disk_check = written + kDiskCheckInterval;
    }
    target.WriteBuffer(buffer.data(), count);
    if (digest) MD5Update(*digest, buffer.data(), static_cast<std::uint32_t>(count));
    if (steps.written) steps.written(count);
  }
}

}  // namespace

EExtractionLimit::EExtractionLimit(Kind kind, std::uint64_t limit)
    : Exception(kind == Kind::kDiskReserve
                    ? "less than " + std::to_string(limit) + " bytes would be left on the disk"
                    : "the output is larger than " + std::to_string(limit) + " bytes"),
      kind(kind),
      limit(limit) {}

void ExtractFile(const std::string& compressed_path, const std::string& target_path,
                 const ExtractionBounds& bounds, const ExtractionSteps& steps, MD5Digest* digest) {
  DeleteOnExit delete_compressed{compressed_path};
  TFileStream compressed(compressed_path, TFileStream::Access::kRead);
  delete_compressed.armed = true;
  TFileStream target(target_path, TFileStream::Access::kCreate);
  const std::string folder = FolderOf(target_path);
  MD5Context context;
  if (digest) MD5Init(context);
  try {
    steps.gauge_max(compressed.Size());
    CopyDecompressed(compressed, target, folder, bounds, steps, digest ? &context : nullptr);
  } catch (...) {
    try {
      steps.progress(0);
    } catch (...) {
      // The extraction's own error is the one that goes to the caller.
    }
    throw;
  }
  steps.progress(0);
  if (digest) MD5Final(*digest, context);
}

}  // namespace tolvane
