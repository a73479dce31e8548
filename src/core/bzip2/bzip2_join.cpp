#include "bzip2/bzip2_join.h"

#include <algorithm>
#include <stdexcept>

#include "bzip2/bzip2_blocks.h"

namespace tolvane::bzip2 {
namespace {

constexpr std::string_view kHeader = "BZh9";
constexpr std::int64_t kHeaderBits = 32;
constexpr int kCrcBits = 32;

// The `count` bits (up to 64) of `bytes` from `bit`, the first one highest.
std::uint64_t BitsAt(const std::uint8_t* bytes, std::int64_t bit, int count) {
  std::uint64_t value = 0;
  for (std::int64_t at = bit; at < bit + count; ++at) {
    value = value << 1 | ((bytes[at >> 3] >> (7 - (at & 7))) & 1U);
  }
  return value;
}

// Where the end-of-stream magic of a one-block stream begins: it is followed by the stream's CRC,
// which for one block is the block's own, and by the zero bits that pad to a byte. A magic with
// its CRC does not repeat itself within seven bits, so one padding at most fits; none is a stream
// that does not end in one block.
std::int64_t EndOfBlock(const std::uint8_t* bytes, std::int64_t bits, std::uint32_t block_crc) {
  const std::int64_t first_end = kHeaderBits + kMagicBits + kCrcBits;
  for (int padding = 0; padding < 8; ++padding) {
    const std::int64_t end = bits - padding - kCrcBits - kMagicBits;
    if (end <= first_end) break;
    if (BitsAt(bytes, end, kMagicBits) == kEndMagic &&
        BitsAt(bytes, end + kMagicBits, kCrcBits) == block_crc &&
        BitsAt(bytes, bits - padding, padding) == 0) {
      return end;
    }
  }
  throw std::runtime_error("a piece compressed to a bzip2 stream that is not one block");
}

}  // namespace

void BitWriter::Put(std::uint32_t value, int count) {
  const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
  std::uint64_t bits = std::uint64_t{pending_} << count | (value & mask);
  int held = pending_bits_ + count;
  for (; held >= 8; held -= 8) bytes_.push_back(static_cast<char>(bits >> (held - 8)));
  pending_ = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << held) - 1));
  pending_bits_ = held;
}

void BitWriter::PutBits(const std::uint8_t* bytes, std::int64_t begin, std::int64_t end) {
  // The bits that fill the byte begun, so that the rest goes a whole byte at a time, each made of
  // two source bytes at one shift.
  const std::int64_t filling = std::min<std::int64_t>(end - begin, (8 - pending_bits_) & 7);
  Put(static_cast<std::uint32_t>(BitsAt(bytes, begin, static_cast<int>(filling))),
      static_cast<int>(filling));
  std::int64_t at = begin + filling;
  const auto whole = static_cast<std::size_t>((end - at) >> 3);
  const std::uint8_t* from = bytes + (at >> 3);
  const int shift = static_cast<int>(at & 7);
  const std::size_t first = bytes_.size();
  bytes_.resize(first + whole);
  auto* to = reinterpret_cast<std::uint8_t*>(bytes_.data() + first);
  if (shift == 0) {
    std::copy(from, from + whole, to);
  } else {
    for (std::size_t i = 0; i < whole; ++i) {
      to[i] = static_cast<std::uint8_t>(from[i] << shift | from[i + 1] >> (8 - shift));
    }
  }
  at += static_cast<std::int64_t>(whole) * 8;
  Put(static_cast<std::uint32_t>(BitsAt(bytes, at, static_cast<int>(end - at))),
      static_cast<int>(end - at));
}

void BitWriter::PadToByte() {
  if (pending_bits_ > 0) Put(0, 8 - pending_bits_);
}

std::string BitWriter::TakeBytes() {
  std::string taken;
  taken.swap(bytes_);
  return taken;
}

StreamJoiner::StreamJoiner() {
  for (const char c : kHeader) bits_.Put(static_cast<unsigned char>(c), 8);
}

void StreamJoiner::Append(std::string_view stream) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
  const auto bits = static_cast<std::int64_t>(stream.size()) * 8;
  const std::int64_t block = kHeaderBits;
  if (stream.size() < 24 || stream.substr(0, kHeader.size()) != kHeader ||
      BitsAt(bytes, block, kMagicBits) != kBlockMagic) {
    throw std::runtime_error("a piece compressed to something else than a bzip2 stream of level 9");
  }
  const auto crc = static_cast<std::uint32_t>(BitsAt(bytes, block + kMagicBits, kCrcBits));
  bits_.PutBits(bytes, block, EndOfBlock(bytes, bits, crc));
  combined_crc_ = CombineCrc(combined_crc_, crc);
}

void StreamJoiner::Finish() {
  bits_.Put(static_cast<std::uint32_t>(kEndMagic >> 32), kMagicBits - 32);
  bits_.Put(static_cast<std::uint32_t>(kEndMagic), 32);
  bits_.Put(combined_crc_, kCrcBits);
  bits_.PadToByte();
}

}  // namespace tolvane::bzip2
