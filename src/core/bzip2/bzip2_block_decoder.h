#pragma once
// Our own decoder of one bzip2 block, faster than libbz2's on the same bits: the Huffman codes are
// read through a table, and the inverse Burrows-Wheeler transform walks the block from both ends
// at once (the text forward from the origin, and backward from it), so two chains of dependent
// loads overlap, where libbz2 walks one. It accepts only what libbz2 accepts and, for an accepted
// block, gives libbz2's output; anything it does not take (a randomised block of bzip2 0.9, codes
// that lead nowhere, a block that ends short, a damaged column whose two walks do not meet, a text
// that ends in a run of four without its count) is refused, for libbz2 to decode or to give its
// own error. The block's CRC says whether the output is right. One thread per object.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolvane::bzip2 {

// The bits of a buffer, most significant first. Past the end it reads zeros and remembers it.
class BitReader {
 public:
  // From bit `first_bit` (0 to 7) of the buffer: the bits before it belong to something else, and
  // Position counts them as taken.
  BitReader(const std::uint8_t* data, std::size_t size, int first_bit = 0)
      : data_(data), size_(size) {
    if (first_bit > 0) Get(first_bit);
  }

  // The next `count` bits (1 to 32) as a number, and moves past them.
  std::uint32_t Get(int count) {
    const std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }
  // The next `count` bits (1 to 32) without moving.
  std::uint32_t Peek(int count) {
    if (held_ < count) Refill();
    return static_cast<std::uint32_t>(window_ >> (64 - count));
  }
  void Skip(int count) {
    window_ <<= count;
    held_ -= count;
  }
  // Bits taken so far.
  std::uint64_t Position() const { return next_byte_ * 8 - static_cast<std::uint64_t>(held_); }
  // Whether more bits were taken than the buffer holds.
  bool Overrun() const { return Position() > size_ * 8; }

 private:
  void Refill() {
    while (held_ <= 56) {
      const std::uint64_t byte = next_byte_ < size_ ? data_[next_byte_] : 0;
      window_ |= byte << (56 - held_);
      held_ += 8;
      ++next_byte_;
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_byte_ = 0;
  std::uint64_t window_ = 0;  // the next bits, from its top
  int held_ = 0;
};

// The CRC of bzip2's blocks (CRC-32 of polynomial 0x04c11db7, most significant bit first), carried
// on over more bytes: start from 0xffffffff and invert at the end.
std::uint32_t UpdateBlockCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

class BlockDecoder {
 public:
  // Its memory (up to 8 MiB for the largest blocks) is kept from one block to the next.
  BlockDecoder();
  ~BlockDecoder();
  BlockDecoder(const BlockDecoder&) = delete;
  BlockDecoder& operator=(const BlockDecoder&) = delete;

  // Decodes the block that follows its magic at the reader's position, of a stream of that level
  // ('1' to '9': at most level * 100,000 bytes before the block's last stage); false when it is
  // refused.
  bool Decode(BitReader& bits, char level);
  // Whether the decoded block's output is whole (its last run of four has its count) and has the
  // CRC the block says; then Read gives it from its start. A damaged block decodes to bytes of its
  // own, which are better not delivered at all.
  bool Verify();
  // The block's bytes before their runs of four were expanded: at most level * 100,000.
  std::uint32_t SizeBeforeRuns() const { return size_; }
  // The CRC the block says its output has.
  std::uint32_t StoredCrc() const { return stored_crc_; }
  // Up to `size` more bytes of the verified block's output; 0 once it is all given.
  std::size_t Read(std::uint8_t* buffer, std::size_t size);

 private:
  struct Tables;

  bool ReadTables(BitReader& bits);
  bool ReadSymbols(BitReader& bits);
  bool InvertTransform();
  void Rewind();
  bool RunsClosed() const;
  std::size_t Expand(std::uint8_t* buffer, std::size_t size);
  bool GrowKept();

  std::uint32_t most_bytes_ = 0;
  std::uint32_t capacity_ = 0;  // of the arrays below
  std::unique_ptr<Tables> tables_;
  std::unique_ptr<std::uint32_t[]> forward_;   // per row: the next row up in the text, its byte
  std::unique_ptr<std::uint32_t[]> backward_;  // per row: the row before it in the text, its byte
  std::unique_ptr<std::uint8_t[]> bytes_;      // the last column, then the text before its runs
  std::uint32_t size_ = 0;
  std::uint32_t origin_ = 0;
  std::uint32_t counts_[256] = {};
  std::uint32_t stored_crc_ = 0;

  // Where the expansion of the text's runs stands: its next byte, the byte a run repeats and how
  // many of it are still owed.
  std::uint32_t next_ = 0;
  int last_ = -1;
  int run_ = 0;
  std::uint32_t owed_ = 0;

  // The output as Verify expanded it, unless it was too large to keep.
  std::unique_ptr<std::uint8_t[]> kept_;
  std::size_t kept_capacity_ = 0;
  std::size_t kept_size_ = 0;
  std::size_t kept_given_ = 0;
  bool kept_whole_ = false;
};

}  // namespace tolvane::bzip2
