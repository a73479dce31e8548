#pragma once
// The chunks of the player's copy of a file, cut as the publisher cuts: by hash, where each lies
// in the copy. Memory is a few dozen bytes a chunk, whatever the file's size. Any thread.

#include <optional>
#include <string>
#include <vector>

#include "delta_formats/chunking.h"

namespace tolvane::delta {

class LocalChunks {
 public:
  // Nothing when the file cannot be read whole. A large copy is cut in `threads` parts at once:
  // the hashes, not the cut points, are most of the cost, and any piece of the copy with a hash
  // the index names serves, wherever the cut that made it began.
  static std::optional<LocalChunks> Of(const std::string& path, unsigned threads = 1);

  // Where a chunk of this hash lies in the copy; nothing when the copy has none.
  const chunking::ChunkSpan* Find(const chunking::ChunkHash& hash) const;

 private:
  std::vector<chunking::ChunkSpan> spans_;  // by hash
};

}  // namespace tolvane::delta
