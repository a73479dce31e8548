#include "digest/md5.h"

#include <bit>
#include <cstring>

#include "platform/file_handle.h"
#include "util/hex.h"

namespace tolvane {
namespace {

constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return z ^ (x & (y ^ z));
}
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return y ^ (x | ~z);
}

// G's two terms never share a bit, so they may be added instead of or-ed; the term without `b`
// can then be summed while the previous step is still computing `b`.
inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t word, std::uint32_t constant, int shift) {
  a = b + std::rotl(a + word + constant + (c & ~d) + (b & d), shift);
}

template <std::uint32_t (*Round)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t word, std::uint32_t constant, int shift) {
  a = b + std::rotl(a + Round(b, c, d) + word + constant, shift);
}

inline std::uint32_t LoadLittleEndian(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

void Transform(std::array<std::uint32_t, 4>& state, const std::uint8_t* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  Step<F>(a, b, c, d, x[0], 0xd76aa478, 7);
  Step<F>(d, a, b, c, x[1], 0xe8c7b756, 12);
  Step<F>(c, d, a, b, x[2], 0x242070db, 17);
  Step<F>(b, c, d, a, x[3], 0xc1bdceee, 22);
  Step<F>(a, b, c, d, x[4], 0xf57c0faf, 7);
  Step<F>(d, a, b, c, x[5], 0x4787c62a, 12);
  Step<F>(c, d, a, b, x[6], 0xa8304613, 17);
  Step<F>(b, c, d, a, x[7], 0xfd469501, 22);
  Step<F>(a, b, c, d, x[8], 0x698098d8, 7);
  Step<F>(d, a, b, c, x[9], 0x8b44f7af, 12);
  Step<F>(c, d, a, b, x[10], 0xffff5bb1, 17);
  Step<F>(b, c, d, a, x[11], 0x895cd7be, 22);
  Step<F>(a, b, c, d, x[12], 0x6b901122, 7);
  Step<F>(d, a, b, c, x[13], 0xfd987193, 12);
  Step<F>(c, d, a, b, x[14], 0xa679438e, 17);
  Step<F>(b, c, d, a, x[15], 0x49b40821, 22);

  StepG(a, b, c, d, x[1], 0xf61e2562, 5);
  StepG(d, a, b, c, x[6], 0xc040b340, 9);
  StepG(c, d, a, b, x[11], 0x265e5a51, 14);
  StepG(b, c, d, a, x[0], 0xe9b6c7aa, 20);
  StepG(a, b, c, d, x[5], 0xd62f105d, 5);
  StepG(d, a, b, c, x[10], 0x02441453, 9);
  StepG(c, d, a, b, x[15], 0xd8a1e681, 14);
  StepG(b, c, d, a, x[4], 0xe7d3fbc8, 20);
  StepG(a, b, c, d, x[9], 0x21e1cde6, 5);
  StepG(d, a, b, c, x[14], 0xc33707d6, 9);
  StepG(c, d, a, b, x[3], 0xf4d50d87, 14);
  StepG(b, c, d, a, x[8], 0x455a14ed, 20);
  StepG(a, b, c, d, x[13], 0xa9e3e905, 5);
  StepG(d, a, b, c, x[2], 0xfcefa3f8, 9);
  StepG(c, d, a, b, x[7], 0x676f02d9, 14);
  StepG(b, c, d, a, x[12], 0x8d2a4c8a, 20);

  Step<H>(a, b, c, d, x[5], 0xfffa3942, 4);
  Step<H>(d, a, b, c, x[8], 0x8771f681, 11);
  Step<H>(c, d, a, b, x[11], 0x6d9d6122, 16);
  Step<H>(b, c, d, a, x[14], 0xfde5380c, 23);
  Step<H>(a, b, c, d, x[1], 0xa4beea44, 4);
  Step<H>(d, a, b, c, x[4], 0x4bdecfa9, 11);
  Step<H>(c, d, a, b, x[7], 0xf6bb4b60, 16);
  Step<H>(b, c, d, a, x[10], 0xbebfbc70, 23);
  Step<H>(a, b, c, d, x[13], 0x289b7ec6, 4);
  Step<H>(d, a, b, c, x[0], 0xeaa127fa, 11);
  Step<H>(c, d, a, b, x[3], 0xd4ef3085, 16);
  Step<H>(b, c, d, a, x[6], 0x04881d05, 23);
  Step<H>(a, b, c, d, x[9], 0xd9d4d039, 4);
  Step<H>(d, a, b, c, x[12], 0xe6db99e5, 11);
  Step<H>(c, d, a, b, x[15], 0x1fa27cf8, 16);
  Step<H>(b, c, d, a, x[2], 0xc4ac5665, 23);

  Step<I>(a, b, c, d, x[0], 0xf4292244, 6);
  Step<I>(d, a, b, c, x[7], 0x432aff97, 10);
  Step<I>(c, d, a, b, x[14], 0xab9423a7, 15);
  Step<I>(b, c, d, a, x[5], 0xfc93a039, 21);
  Step<I>(a, b, c, d, x[12], 0x655b59c3, 6);
  Step<I>(d, a, b, c, x[3], 0x8f0ccc92, 10);
  Step<I>(c, d, a, b, x[10], 0xffeff47d, 15);
  Step<I>(b, c, d, a, x[1], 0x85845dd1, 21);
  Step<I>(a, b, c, d, x[8], 0x6fa87e4f, 6);
  Step<I>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
  Step<I>(c, d, a, b, x[6], 0xa3014314, 15);
  Step<I>(b, c, d, a, x[13], 0x4e0811a1, 21);
  Step<I>(a, b, c, d, x[4], 0xf7537e82, 6);
  Step<I>(d, a, b, c, x[11], 0xbd3af235, 10);
  Step<I>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
  Step<I>(b, c, d, a, x[9], 0xeb86d391, 21);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void MD5Init(MD5Context& context) {
  context.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  context.count = {0, 0};
  context.buffer.fill(0);
}

void MD5Update(MD5Context& context, const void* input, std::uint32_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(input);
  std::uint32_t index = (context.count[0] >> 3) & 0x3F;
  const std::uint32_t added_bits = length << 3;
  context.count[0] += added_bits;
  if (context.count[0] < added_bits) context.count[1] += 1;
  context.count[1] += length >> 29;

  const std::uint32_t part = 64 - index;
  std::uint32_t i = 0;
  if (length >= part) {
    std::memcpy(&context.buffer[index], bytes, part);
    Transform(context.state, context.buffer.data());
    for (i = part; i + 63 < length; i += 64) Transform(context.state, bytes + i);
    index = 0;
  }
  if (length > i) std::memcpy(&context.buffer[index], bytes + i, length - i);
}

void MD5Final(MD5Digest& digest, MD5Context& context) {
  std::array<std::uint8_t, 8> bits;
  for (int i = 0; i < 8; ++i)
    bits[i] = static_cast<std::uint8_t>(context.count[i / 4] >> (8 * (i % 4)));
  const std::uint32_t index = (context.count[0] >> 3) & 0x3F;
  static constexpr std::array<std::uint8_t, 64> kPadding = {0x80};
  MD5Update(context, kPadding.data(), index < 56 ? 56 - index : 120 - index);
  MD5Update(context, bits.data(), 8);
  for (int i = 0; i < 16; ++i)
    digest[i] = static_cast<std::uint8_t>(context.state[i / 4] >> (8 * (i % 4)));
  context = MD5Context{};
}

namespace {

MD5Digest DigestOfRead(const std::function<bool(const platform::ReadConsumer&)>& read) {
  MD5Context context;
  MD5Init(context);
  const bool whole = read([&context](const std::uint8_t* bytes, std::size_t length) {
    MD5Update(context, bytes, static_cast<std::uint32_t>(length));
  });
  if (!whole) MD5Init(context);  // a file read only in part counts as unreadable
  MD5Digest digest;
  MD5Final(digest, context);
  return digest;
}

}  // namespace

MD5Digest FileMD5(const std::string& path) {
  return DigestOfRead([&path](const platform::ReadConsumer& consume) {
    return platform::ReadFileSequentially(path, consume);
  });
}

MD5Digest FileMD5(const std::string& path, platform::FolderReader& reader) {
  return DigestOfRead([&path, &reader](const platform::ReadConsumer& consume) {
    return reader.ReadSequentially(path, consume);
  });
}

std::string DigestToHex(const MD5Digest& digest) { return HexOf(digest); }

}  // namespace tolvane
