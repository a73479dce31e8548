#pragma once
// Compressed test data made with libbz2 itself.

#include <bzlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bzip2/bzip2_stream.h"
#include "util/stream.h"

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

// The content of a .bz2 file, read by the project's own stream (as a launcher reads it).
inline std::string DecompressFile(const std::string& path) {
  TFileStream source(path, TFileStream::Access::kRead);
  TBZDecompressionStream stream(source);
  std::string out;
  char buffer[65536];
  for (std::int32_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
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

// Bytes that do not compress at all.
inline std::string RandomBytes(std::size_t size, std::uint64_t seed = 7) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    bytes[i] = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// A small bzip2 stream that expands to `blocks` times 44 MB of zero bytes (a "bomb"): libbz2
// compresses one block of zeros once, and the block's bits are repeated, followed by the stream's
// end marker and the CRC that combines the blocks' CRCs. 100 blocks are about 4 KiB for 4.4 GB.
inline std::string Bzip2Bomb(std::size_t blocks) {
  // A level-9 block holds 899,981 run-length bytes, and a run of 259 zeros takes 5 of them: 170,000
  // such runs stay safely within one block.
  const std::string one_block = Bzip2Compress(std::string(170000 * 259, '\0'));
  const auto bit = [&one_block](std::size_t i) {
    return (static_cast<unsigned char>(one_block[i / 8]) >> (7 - i % 8)) & 1u;
  };
  const auto bits_at = [&bit](std::size_t from, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bit(from + i);
    return value;
  };
  // The end marker follows the block, then the 32-bit CRC and up to 7 bits of padding.
  std::size_t end = one_block.size() * 8 - 80;
  while (bits_at(end, 48) != 0x177245385090ull) {
    if (end == 32) throw std::runtime_error("no end-of-stream marker");
    --end;
  }
  const auto block_crc = static_cast<std::uint32_t>(bits_at(32 + 48, 32));
  std::vector<bool> out;
  const auto put = [&out](std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(((value >> i) & 1u) != 0);
  };
  std::uint32_t combined = 0;
  put(bits_at(0, 32), 32);  // "BZh9"
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t i = 32; i < end; ++i) out.push_back(bit(i) != 0);
    combined = (combined << 1 | combined >> 31) ^ block_crc;
  }
  put(0x177245385090ull, 48);
  put(combined, 32);
  std::string bytes((out.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i]) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
  }
  return bytes;
}

}  // namespace tolvane::testing
