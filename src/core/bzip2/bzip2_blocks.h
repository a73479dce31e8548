#pragma once
// The block structure of a bzip2 stream, for decoding its blocks apart: every block begins with a
// 48-bit magic at any bit offset, and the stream ends with another magic and the CRC that combines
// the blocks' CRCs. A magic found in the bits may also lie inside a block's data by chance; only a
// block that decodes whole from one magic to the next proves both to be boundaries. Any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane::bzip2 {

inline constexpr std::uint64_t kBlockMagic = 0x314159265359;
inline constexpr std::uint64_t kEndMagic = 0x177245385090;
inline constexpr int kMagicBits = 48;

// Where a magic begins, in bits from the start of the stream.
struct Candidate {
  std::int64_t bit = 0;
  bool end = false;  // the end-of-stream magic, else a block's
};

// Finds the magics in bytes fed in order, at every bit offset, each position once.
class MagicScanner {
 public:
  void Feed(const std::uint8_t* data, std::size_t size, std::vector<Candidate>& found);

 private:
  std::uint64_t window_ = 0;  // the last 64 bits seen
  std::int64_t bits_ = 0;     // bits seen so far
};

// Bits of a stream kept for one stretch between two candidates.
struct BitRun {
  std::int64_t begin_bit = 0;  // in the stream
  std::int64_t end_bit = 0;
  std::vector<std::uint8_t>
      bytes;  // from the byte that holds begin_bit to the one holding end_bit-1
};

// The 32 bits that follow `bit` (a block's CRC after its magic, the stream's after the end magic),
// read from consecutive runs that start at `runs[0]`; nothing when they do not reach that far.
bool ReadBits32(const std::vector<const BitRun*>& runs, std::int64_t bit, std::uint32_t& value);

// The bits of consecutive runs as one: the runs are slices of the same stream, so their bytes
// join without a shift (a byte that holds the end of one run and the start of the next is kept
// once).
BitRun JoinRuns(const std::vector<const BitRun*>& runs);

// The stream CRC after one more block: rotated left by one, then the block's CRC mixed in.
inline std::uint32_t CombineCrc(std::uint32_t combined, std::uint32_t block) {
  return ((combined << 1) | (combined >> 31)) ^ block;
}

}  // namespace tolvane::bzip2
