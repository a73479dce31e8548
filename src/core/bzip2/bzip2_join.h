#pragma once
// One bzip2 stream made of blocks compressed apart, as the block-parallel compression makes it:
// each piece of the input is its own one-block stream of level 9, and the joined stream holds
// their blocks bit for bit in order, then the end-of-stream magic with the CRC that combines
// theirs. Every decoder of the format reads it as the stream bzip2 itself would write of the same
// blocks. Any thread; one joiner per stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::bzip2 {

// The most a piece of input may hold for libbz2 at level 9 to make exactly one block of it.
// libbz2 ends a block once it holds 100000 * 9 - 19 = 899,981 bytes after its first stage, the
// run-length coding of the input; that stage writes a run of 4 to 255 equal bytes as 4 of them and
// a count, so it grows the input by 5/4 at most: 700,000 bytes become 875,000 at most, short of
// the limit. The joiner refuses a piece's stream that is not one block, so a libbz2 that counted
// otherwise would fail the build rather than publish a wrong stream.
inline constexpr std::size_t kOneBlockPiece = 700'000;

// Bits written most significant first, as bzip2 orders them.
class BitWriter {
 public:
  // Puts the low `count` bits of `value` (0..32).
  void Put(std::uint32_t value, int count);
  // Puts the bits [begin, end) of `bytes`, counted from the first byte's top bit.
  void PutBits(const std::uint8_t* bytes, std::int64_t begin, std::int64_t end);
  // Fills the last byte with zero bits.
  void PadToByte();
  // The whole bytes written since the last call; a byte begun stays until it is full.
  std::string TakeBytes();

 private:
  std::string bytes_;
  std::uint32_t pending_ = 0;  // the bits of the byte begun, in the low `pending_bits_`
  int pending_bits_ = 0;
};

class StreamJoiner {
 public:
  StreamJoiner();  // writes the stream's header

  // Appends the block of `stream`, one whole bzip2 stream of level 9 holding exactly one block.
  // Throws std::runtime_error when it is not one.
  void Append(std::string_view stream);
  // Ends the stream. With no block appended, it is the empty stream bzip2 writes of no input.
  void Finish();
  // The bytes of the stream written since the last call; all of them once finished.
  std::string TakeBytes() { return bits_.TakeBytes(); }

 private:
  BitWriter bits_;
  std::uint32_t combined_crc_ = 0;
};

}  // namespace tolvane::bzip2
