#pragma once
// The extraction of one .bz2 file into its target, bounded by the disk's free space and a largest
// output, with progress in compressed bytes. Any thread; one extraction per call.

#include <cstdint>
#include <functional>
#include <string>

#include "digest/md5.h"
#include "util/disk_floor.h"
#include "util/errors.h"

namespace tolvane {

// An extraction stopped before it could do harm: the disk would have dropped below the reserve of
// free space (kDiskReserve), or the output grew past what it may be (kTooLarge). `limit` is the
// reserve or the largest output, in bytes.
class EExtractionLimit : public Exception {
 public:
  enum class Kind { kDiskReserve, kTooLarge };
  EExtractionLimit(Kind kind, std::uint64_t limit);
  Kind kind;
  std::uint64_t limit;
};

struct ExtractionBounds {
  const DiskBudget* disk = nullptr;  // the run's; null: no bound besides the system's own
  std::int64_t max_output = -1;      // bytes; -1: no limit besides the disk
  int jobs = 0;                      // decoding threads of a large file; 0: one per core
};

// What an extraction tells as it goes, on its own thread: the gauge's maximum (the compressed
// size) once at the start, then the compressed bytes consumed, and 0 at the end, also after a
// failure. A step may throw to stop the extraction; at the end, its error gives way to the
// extraction's own. `written` runs after every block of output is stored.
struct ExtractionSteps {
  std::function<void(std::int64_t maximum)> gauge_max;
  std::function<void(std::int64_t value)> progress;
  std::function<void(std::int64_t bytes)> written{};
};

// Extracts `compressed_path` into `target_path` (made anew), then deletes the compressed file
// whatever the outcome (unless it could not be opened). Throws on failure, and EExtractionLimit
// when the output would take the disk's reserve or pass the largest output; the target keeps what
// was written, for the caller to remove. With `digest`, the output's MD5 is written there.
void ExtractFile(const std::string& compressed_path, const std::string& target_path,
                 const ExtractionBounds& bounds, const ExtractionSteps& steps,
                 MD5Digest* digest = nullptr);

}  // namespace tolvane
