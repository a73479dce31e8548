// In-process figures of the delta update and the scan, without disk or network: the chunker's
// cut points over a buffer, the fetch plan of a large file's chunks, and the manifest reader over
// a manifest of 200,000 lines (in the page cache after its first read).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "delta_formats/chunk_plan.h"
#include "delta_formats/chunking.h"
#include "manifest/manifest_reader.h"

namespace {

// Bytes of a linear congruential generator: no cut point is favoured.
std::vector<std::uint8_t> NoiseBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 7;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

void BM_Chunker(benchmark::State& state) {
  static const std::vector<std::uint8_t> buffer = NoiseBytes(64 << 20);
  // Fed a MiB at a time, as the publisher and the launcher read a file.
  constexpr std::size_t kPiece = 1 << 20;
  for (auto _ : state) {
    std::size_t chunks = 0;
    tolvane::chunking::Chunker chunker(
        [&chunks](std::uint64_t, const std::uint8_t*, std::size_t) { ++chunks; });
    for (std::size_t at = 0; at < buffer.size(); at += kPiece) {
      chunker.Feed(buffer.data() + at, kPiece);
    }
    chunker.Finish();
    benchmark::DoNotOptimize(chunks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

// The index of a 1 GiB file in average chunks, 55 to a frame, in one pack, and the sorted hashes
// of a player's copy that lacks every hundredth chunk: the edits of a patch release, spread out.
struct LargeCopy {
  tolvane::chunking::ChunkIndex index;
  std::vector<tolvane::chunking::ChunkHash> held;
};

LargeCopy MakeLargeCopy() {
  constexpr std::uint32_t kChunks = (1u << 30) / tolvane::chunking::kAverageChunk;
  constexpr std::uint32_t kPerFrame = 55;
  constexpr std::uint32_t kLength = tolvane::chunking::kAverageChunk;
  LargeCopy copy;
  copy.index.packs.push_back({});
  for (std::uint32_t i = 0; i < kChunks; ++i) {
    const std::uint32_t frame = i / kPerFrame;
    if (i % kPerFrame == 0) {
      constexpr std::uint32_t kRaw = kPerFrame * kLength;
      copy.index.frames.push_back({0, std::uint64_t{frame} * kRaw / 2, kRaw / 2, kRaw});
    }
    const auto hash = tolvane::chunking::HashChunk(reinterpret_cast<const std::uint8_t*>(&i), 4);
    copy.index.chunks.push_back({hash, kLength, frame, i % kPerFrame * kLength});
    copy.index.file_size += kLength;
    if (i % 100 != 0) copy.held.push_back(hash);
  }
  std::sort(copy.held.begin(), copy.held.end());
  return copy;
}

// Looked up as the launcher looks up its copy's chunks: by hash in a sorted table.
void BM_FetchPlan(benchmark::State& state) {
  static const LargeCopy copy = MakeLargeCopy();
  const auto have = [](const tolvane::chunking::ChunkHash& hash) {
    return std::binary_search(copy.held.begin(), copy.held.end(), hash);
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(tolvane::chunking::PlanFetch(copy.index, have));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * copy.index.chunks.size()));
}

// A manifest of 200,000 critical files in 200 folders, as a large client lists them; removed at
// exit.
class LargeManifest {
 public:
  static constexpr std::size_t kLines = 200000;
  LargeManifest()
      : path_(std::filesystem::temp_directory_path() /
              ("tolvane-manifest-bench-" + std::to_string(getpid()) + ".lst")) {
    std::ofstream out(path_, std::ios::binary);
    out << "[settings]\r\nRev|1\r\nModHosts|0\r\n[/settings]\r\n[files_critical]\r\n";
    for (std::size_t i = 0; i < kLines; ++i) {
      out << "data\\d" << i % 200 << "\\f-" << i
          << ".dat|0123456789abcdef0123456789abcdef|2048\r\n";
    }
    out << "[/files_critical]\r\n";
  }
  ~LargeManifest() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }
  std::int64_t Size() const { return static_cast<std::int64_t>(std::filesystem::file_size(path_)); }

 private:
  std::filesystem::path path_;
};

const LargeManifest& Manifest() {
  static const LargeManifest manifest;
  return manifest;
}

// The scan's reading: every line of files_critical, in batches as the scan takes them.
void BM_ManifestReaderFiles(benchmark::State& state) {
  const std::string path = Manifest().Path();
  for (auto _ : state) {
    tolvane::ManifestReader reader(path);
    std::size_t lines = 0;
    reader.ReadFiles("files_critical", 4096,
                     [&lines](std::size_t, std::vector<tolvane::manifest::FileLine>&& batch) {
                       lines += batch.size();
                     });
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LargeManifest::kLines));
}

// The first read of a manifest: where its sections lie and whether it is well formed.
void BM_ManifestReaderShape(benchmark::State& state) {
  const std::string path = Manifest().Path();
  for (auto _ : state) {
    tolvane::ManifestReader reader(path);
    benchmark::DoNotOptimize(reader.ShapeProblem());
  }
  state.SetBytesProcessed(state.iterations() * Manifest().Size());
}

BENCHMARK(BM_Chunker)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FetchPlan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ManifestReaderFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ManifestReaderShape)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
