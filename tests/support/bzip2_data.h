#pragma once
// Compressed test data made with libbz2 itself.

#include <bzlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::testing {

inline std::string Bzip2Compress(std::string_view data, int block_size = 9) {
  unsigned int length = static_cast<unsigned int>(data.size() + data.size() / 100 + 700);
  std::string out(length, '\0');
  const int result =
      BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), block_size, 0, 30);
  if (result != BZ_OK) throw std::runtime_error("compression failed");
  out.resize(length);
  return out;
}

// Bytes that do not compress much: a simple deterministic generator.
inline std::string MixedBytes(std::size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  unsigned state = seed;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>((i % 3 == 0) ? 'a' + (i / 7) % 26 : (state >> 16) & 0xFF);
  }
  return bytes;
}

}  // namespace tolvane::testing
