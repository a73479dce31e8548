#include "delta/local_chunks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "util/stream.h"
#include "worker/work_pool.h"

namespace tolvane::delta {
namespace {

// Below this a copy is cut on one thread: more would cost more than they save.
constexpr std::uint64_t kSmallestSplitCopy = 8 << 20;
// How far a part cuts on into the next one, where their cuts meet: once two cuts of the same
// bytes fall at one place, every cut after it does too, and that takes a few chunks.
constexpr std::uint64_t kOverlap = 16 * chunking::kMaxChunk;

// Cuts the copy's bytes from `start` on until a cut at or past `end` (or the file's end), adding
// each chunk to `spans`.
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

// Joins the parts' chunks into those of one cut from the copy's start: part i's chunks up to
// the first place where one of them starts as a chunk of part i + 1 does, then part i + 1's.
// Parts whose cuts never met keep all their chunks (more pieces to match, none lost).
std::vector<chunking::ChunkSpan> Joined(std::vector<std::vector<chunking::ChunkSpan>> parts) {
  std::vector<chunking::ChunkSpan> joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::vector<chunking::ChunkSpan>& part = parts[i];
    if (i + 1 < parts.size()) {
      std::vector<chunking::ChunkSpan>& next = parts[i + 1];
      for (std::size_t a = 0; a < part.size(); ++a) {
        const auto meets = std::find_if(next.begin(), next.end(), [&](const auto& chunk) {
          return chunk.offset == part[a].offset;
        });
        if (meets == next.end()) continue;
        part.resize(a);
        next.erase(next.begin(), meets);
        break;
      }
    }
    joined.insert(joined.end(), part.begin(), part.end());
  }
  return joined;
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
  RunInParallel(parts, parts, [&](std::size_t i) {
    const std::uint64_t end = i + 1 == parts ? size : size * (i + 1) / parts + kOverlap;
    if (!CutPart(path, size * i / parts, end, found[i])) failed = true;
  });
  if (failed) return std::nullopt;
  LocalChunks chunks;
  chunks.spans_ = Joined(std::move(found));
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
