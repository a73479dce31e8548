#include "delta/local_chunks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "util/stream.h"

namespace tolvane::delta {
namespace {

// Below this a copy is cut on one thread: more would cost more than they save.
constexpr std::uint64_t kSmallestSplitCopy = 8 << 20;

// Cuts the copy's bytes from `start` on until a cut at or past `end` (or the file's end), adding
// each chunk to `spans`. The first cuts of a part need not be where a cut of the whole file from
// its start would be: any piece of the copy whose hash the index lists is the chunk it lists.
bool CutPart(const std::string& path, std::uint64_t start, std::uint64_t end,
             std::vector<chunking::ChunkSpan>& spans) {
  try {
    TFileStream file(path, TFileStream::Access::kRead);
    file.SetPosition(static_cast<std::int64_t>(start));
    bool past_end = false;
    chunking::Chunker chunker(
        [&](std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
          if (past_end) return;
          spans.push_back(
              {start + offset, static_cast<std::uint32_t>(size), chunking::HashChunk(data, size)});
          past_end = start + offset + size >= end;
        });
    std::array<std::uint8_t, 256 * 1024> buffer;
    for (;;) {
      if (past_end) return true;
      const std::int32_t count = file.Read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
      if (count <= 0) break;
      chunker.Feed(buffer.data(), static_cast<std::size_t>(count));
    }
    chunker.Finish();
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

}  // namespace

std::optional<LocalChunks> LocalChunks::Of(const std::string& path, unsigned threads) {
  std::uint64_t size = 0;
  try {
    TFileStream file(path, TFileStream::Access::kRead);
    size = static_cast<std::uint64_t>(file.Size());
  } catch (const EStreamError&) {
    return std::nullopt;
  }
  const unsigned parts = size < kSmallestSplitCopy ? 1 : std::max(1u, threads);
  std::vector<std::vector<chunking::ChunkSpan>> found(parts);
  std::atomic<bool> failed{false};
  {
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < parts; ++i) {
      workers.emplace_back([&, i] {
        if (!CutPart(path, size * i / parts, size * (i + 1) / parts, found[i])) failed = true;
      });
    }
  }
  if (failed) return std::nullopt;
  LocalChunks chunks;
  for (auto& part : found) chunks.spans_.insert(chunks.spans_.end(), part.begin(), part.end());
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
