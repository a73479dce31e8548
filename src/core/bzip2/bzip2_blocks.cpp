#include "bzip2/bzip2_blocks.h"

#include <array>

namespace tolvane::bzip2 {
namespace {

constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << kMagicBits) - 1;

// The bit of the stream at position `bit`, which `run` holds.
unsigned BitOf(const BitRun& run, std::int64_t bit) {
  const std::int64_t offset = bit - run.begin_bit / 8 * 8;
  return (run.bytes[static_cast<std::size_t>(offset / 8)] >> (7 - offset % 8)) & 1u;
}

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

BitRun JoinRuns(const std::vector<const BitRun*>& runs) {
  BitRun joined;
  if (runs.empty()) return joined;
  joined.begin_bit = runs.front()->begin_bit;
  joined.end_bit = runs.back()->end_bit;
  for (const BitRun* run : runs) {
    const bool shared = !joined.bytes.empty() && run->begin_bit % 8 != 0;
    joined.bytes.insert(joined.bytes.end(), run->bytes.begin() + (shared ? 1 : 0),
                        run->bytes.end());
  }
  return joined;
}

}  // namespace tolvane::bzip2
