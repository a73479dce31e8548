#include "codec/bzip2_blocks.h"

#include <array>

namespace tolvane::bzip2 {
namespace {

constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << kMagicBits) - 1;

// The bit of the stream at position `bit`, which `run` holds.
unsigned BitOf(const BitRun& run, std::int64_t bit) {
  const std::int64_t offset = bit - run.begin_bit / 8 * 8;
  return (run.bytes[static_cast<std::size_t>(offset / 8)] >> (7 - offset % 8)) & 1u;
}

// Appends bits to a byte vector, most significant bit first, as bzip2 stores them.
class BitWriter {
 public:
  void Put(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) PutBit(static_cast<unsigned>(value >> i) & 1u);
  }
  // All the bits of `run`.
  void PutRun(const BitRun& run) {
    const std::int64_t first_byte_bit = run.begin_bit / 8 * 8;
    const std::int64_t to = run.end_bit;
    std::int64_t bit = run.begin_bit;
    // Bit by bit up to a byte boundary of the output, then whole bytes shifted into place.
    while (bit < to && used_ != 0) PutBit(BitOf(run, bit++));
    while (to - bit >= 8) {
      const std::int64_t offset = bit - first_byte_bit;
      const auto index = static_cast<std::size_t>(offset / 8);
      const int shift = static_cast<int>(offset % 8);
      unsigned value = static_cast<unsigned>(run.bytes[index]) << shift;
      if (shift != 0) value |= static_cast<unsigned>(run.bytes[index + 1]) >> (8 - shift);
      bytes_.push_back(static_cast<std::uint8_t>(value));
      bit += 8;
    }
    while (bit < to) PutBit(BitOf(run, bit++));
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void PutBit(unsigned bit) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << (7 - used_)));
    used_ = (used_ + 1) % 8;
  }

  std::vector<std::uint8_t> bytes_;
  int used_ = 0;  // bits used in the last byte
};

// The two bytes before the newest one lie wholly inside any magic that ends within the newest byte,
// at whichever of its eight bit offsets: for each value of those two bytes, the (offset, magic)
// pairs it fits, bit 2 * shift for the block magic and the next bit for the end magic. Nearly
// every byte of a stream fits none, and is passed with one look-up.
const std::array<std::uint16_t, 65536>& FittingMagics() {
  static const std::array<std::uint16_t, 65536> table = [] {
    std::array<std::uint16_t, 65536> fits{};
    for (int shift = 0; shift < 8; ++shift) {
      fits[((kBlockMagic << shift) >> 8) & 0xFFFF] |= static_cast<std::uint16_t>(1u << (2 * shift));
      fits[((kEndMagic << shift) >> 8) & 0xFFFF] |= static_cast<std::uint16_t>(2u << (2 * shift));
    }
    return fits;
  }();
  return table;
}

}  // namespace

void MagicScanner::Feed(const std::uint8_t* data, std::size_t size, std::vector<Candidate>& found) {
  const std::array<std::uint16_t, 65536>& fitting = FittingMagics();
  for (std::size_t i = 0; i < size; ++i) {
    window_ = (window_ << 8) | data[i];
    bits_ += 8;
    const std::uint16_t fits = fitting[(window_ >> 8) & 0xFFFF];
    if (fits == 0) continue;
    // The eight positions whose magic would end within this byte, earliest first.
    for (int shift = 7; shift >= 0; --shift) {
      if (((fits >> (2 * shift)) & 3u) == 0 || bits_ - shift < kMagicBits) continue;
      const std::uint64_t value = (window_ >> shift) & kMagicMask;
      if (value == kBlockMagic || value == kEndMagic) {
        found.push_back({bits_ - shift - kMagicBits, value == kEndMagic});
      }
    }
  }
}

bool ReadBits32(const std::vector<const BitRun*>& runs, std::int64_t bit, std::uint32_t& value) {
  value = 0;
  int got = 0;
  for (const BitRun* run : runs) {
    for (; got < 32 && bit + got < run->end_bit; ++got) {
      if (bit + got < run->begin_bit) return false;
      value = (value << 1) | BitOf(*run, bit + got);
    }
  }
  return got == 32;
}

std::vector<std::uint8_t> StandaloneStream(char level, const std::vector<const BitRun*>& runs,
                                           std::uint32_t crc) {
  BitWriter out;
  out.Put(static_cast<std::uint64_t>('B') << 24 | static_cast<std::uint64_t>('Z') << 16 |
              static_cast<std::uint64_t>('h') << 8 | static_cast<unsigned char>(level),
          32);
  for (const BitRun* run : runs) out.PutRun(*run);
  out.Put(kEndMagic, kMagicBits);
  out.Put(crc, 32);
  return out.Take();
}

}  // namespace tolvane::bzip2
