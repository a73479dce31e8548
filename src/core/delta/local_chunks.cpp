#include "delta/local_chunks.h"

#include <algorithm>

namespace tolvane::delta {

std::optional<LocalChunks> LocalChunks::Of(const std::string& path) {
  LocalChunks chunks;
  if (!chunking::ChunkFile(
          path, [&chunks](const chunking::ChunkSpan& span) { chunks.spans_.push_back(span); })) {
    return std::nullopt;
  }
  std::sort(chunks.spans_.begin(), chunks.spans_.end(),
            [](const auto& a, const auto& b) { return a.hash < b.hash; });
  return chunks;
}

const chunking::ChunkSpan* LocalChunks::Find(const chunking::ChunkHash& hash) const {
  const auto found =
      std::lower_bound(spans_.begin(), spans_.end(), hash,
                       [](const auto& span, const auto& h) { return span.hash < h; });
  return found != spans_.end() && found->hash == hash ? &*found : nullptr;
}

}  // namespace tolvane::delta
