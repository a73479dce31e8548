#include "delta_formats/chunking.h"

#include <sodium.h>

#include <algorithm>

#include "platform/file_handle.h"
#include "util/hex.h"

namespace tolvane::chunking {
namespace {

// The gear table: 256 pseudo-random words from splitmix64 with a fixed seed, so that every build
// of the publisher and the launcher has the same one.
constexpr std::array<std::uint64_t, 256> MakeGear() {
  std::array<std::uint64_t, 256> gear{};
  std::uint64_t state = 0x546f6c76616e6543ULL;  // "TolvaneC"
  for (std::uint64_t& word : gear) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    word = z ^ (z >> 31);
  }
  return gear;
}
constexpr std::array<std::uint64_t, 256> kGear = MakeGear();

// The gear hash shifts left, so its top bits depend on the last 64 bytes: the masks test top
// bits. Before the average size a cut needs 16 zero bits, after it 12 (normalised chunking, two
// either side of the average's 14), which gathers the lengths close to the average.
constexpr std::uint64_t kHardMask = ~std::uint64_t{0} << (64 - 16);
constexpr std::uint64_t kEasyMask = ~std::uint64_t{0} << (64 - 12);

}  // namespace

ChunkHash HashChunk(const std::uint8_t* data, std::size_t size) {
  ChunkHash hash{};
  crypto_generichash(hash.data(), hash.size(), data, size, nullptr, 0);
  return hash;
}

std::string HashToHex(const ChunkHash& hash) { return HexOf(hash); }

std::optional<ChunkHash> HashFile(const std::string& path) {
  crypto_generichash_state state;
  ChunkHash hash{};
  crypto_generichash_init(&state, nullptr, 0, hash.size());
  if (!platform::ReadFileSequentially(path, [&state](const std::uint8_t* data, std::size_t size) {
        crypto_generichash_update(&state, data, size);
      })) {
    return std::nullopt;
  }
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

std::size_t CutPoint(const std::uint8_t* data, std::size_t size) {
  if (size <= kMinChunk) return size;
  const std::size_t limit = std::min(size, kMaxChunk);
  const std::size_t normal = std::min(limit, kAverageChunk);
  std::uint64_t hash = 0;
  std::size_t i = kMinChunk;
  for (; i < normal; ++i) {
    hash = (hash << 1) + kGear[data[i]];
    if ((hash & kHardMask) == 0) return i + 1;
  }
  for (; i < limit; ++i) {
    hash = (hash << 1) + kGear[data[i]];
    if ((hash & kEasyMask) == 0) return i + 1;
  }
  return limit;
}

void Chunker::Emit(const std::uint8_t* data, std::size_t size) {
  chunk_(offset_, data, size);
  offset_ += size;
}

// Chunks are cut straight from the pieces fed while a whole longest chunk is at hand; only the
// tail of a piece waits in `pending_` for the next one.
void Chunker::Feed(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    if (pending_.empty()) {
      while (size >= kMaxChunk) {
        const std::size_t length = CutPoint(data, size);
        Emit(data, length);
        data += length;
        size -= length;
      }
      pending_.assign(data, data + size);
      return;
    }
    const std::size_t take = std::min(size, 2 * kMaxChunk - pending_.size());
    pending_.insert(pending_.end(), data, data + take);
    data += take;
    size -= take;
    std::size_t start = 0;
    while (pending_.size() - start >= kMaxChunk) {
      const std::size_t length = CutPoint(pending_.data() + start, pending_.size() - start);
      Emit(pending_.data() + start, length);
      start += length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
  }
}

void Chunker::Finish() {
  std::size_t start = 0;
  while (start < pending_.size()) {
    const std::size_t length = CutPoint(pending_.data() + start, pending_.size() - start);
    Emit(pending_.data() + start, length);
    start += length;
  }
  pending_.clear();
}

bool ChunkFile(const std::string& path, const std::function<void(const ChunkSpan&)>& chunk) {
  Chunker chunker([&chunk](std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    chunk({offset, static_cast<std::uint32_t>(size), HashChunk(data, size)});
  });
  if (!platform::ReadFileSequentially(path, [&chunker](const std::uint8_t* data, std::size_t size) {
        chunker.Feed(data, size);
      })) {
    return false;
  }
  chunker.Finish();
  return true;
}

}  // namespace tolvane::chunking
