// Our MD5 against OpenSSL's on the same 64 MiB buffer, one core.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "digest/md5.h"

namespace {

// Filled on the first call and shared by both benchmarks, which call it before their timed loops
// so that filling it is not measured.
const std::vector<std::uint8_t>& Buffer() {
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> bytes(64 << 20);
    std::uint32_t state = 7;
    for (auto& byte : bytes) {
      // Unsigned overflow wraps as intended. From 7 the first state is 1025555898, whose top byte
      // is 61. The top byte is taken because the low bits of such a generator repeat after short
      // periods.
      state = state * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
  }();
  return buffer;
}

void BM_TolvaneMD5(benchmark::State& state) {
  const auto& buffer = Buffer();
  for (auto _ : state) {
    tolvane::MD5Context context;
    tolvane::MD5Init(context);
    // The length is passed as 32 bits; 64 MiB fits, but a buffer of 4 GiB or more would not.
    tolvane::MD5Update(context, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    tolvane::MD5Digest digest;
    tolvane::MD5Final(digest, context);
    // Keeps the compiler from dropping a digest that nothing else reads.
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_OpenSslMD5(benchmark::State& state) {
  const auto& buffer = Buffer();
  for (auto _ : state) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(buffer.data(), buffer.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

BENCHMARK(BM_TolvaneMD5)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenSslMD5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
