/*
 * Decodes a bzip2 stream, or one block cut out of it, from memory through a BlockDecoder.
 * MemoryStream checks the header when it is made; Next then alternates between StartBlock, which
 * decodes and verifies a block, and handing out that block's bytes. A failure or the end magic
 * sets a flag that stops Next for good.
 */
#include "codec/bzip2_memory_stream.h"

namespace tolvane::bzip2 {

MemoryStream::MemoryStream(const std::uint8_t* data, std::size_t size, BlockDecoder& blocks)
    : bits_(data, size), size_(size), block_(blocks) {
  if (size < 4 || data[0] != 'B' || data[1] != 'Z' || data[2] != 'h' || data[3] < '1' ||
      data[3] > '9') {
    Fail();
    return;
  }
  bits_.Get(32);
  level_ = static_cast<char>(data[3]);
}

std::size_t MemoryStream::Next(char* buffer, std::size_t size) {
  auto* out = reinterpret_cast<std::uint8_t*>(buffer);
  std::size_t given = 0;
  while (given < size && !failed_ && !ended_) {
    if (!in_block_) {
      in_block_ = StartBlock();
      continue;
    }
    const std::size_t n = block_.Read(out + given, size - given);
    given += n;
    // A read of 0 marks the block's end, so a buffer filled exactly to that end leaves the steps
    // below to the following call.
    if (n > 0) continue;
    combined_crc_ = CombineCrc(combined_crc_, block_.StoredCrc());
    consumed_ = bits_.Position() / 8;
    in_block_ = false;
  }
  return given;
}

// Reads the next magic: a block's is decoded and checked before any of it is given; the end's must
// carry the combined CRC and close the input. False when no block follows.
bool MemoryStream::StartBlock() {
  const std::uint64_t magic = (std::uint64_t{bits_.Get(24)} << 24) | bits_.Get(24);
  if (magic == kBlockMagic) {
    if (!block_.Decode(bits_, level_) || !block_.Verify()) Fail();
    return !failed_;
  }
  // The CRC is read only behind an end magic, and the position is rounded up to take in the
  // padding: bit 1003 needs a size of 126.
  if (magic != kEndMagic || bits_.Get(32) != combined_crc_ || bits_.Overrun() ||
      (bits_.Position() + 7) / 8 != size_) {
    Fail();
    return false;
  }
  ended_ = true;
  consumed_ = size_;
  return false;
}

BlockInMemory::BlockInMemory(const BitRun& bits, char level, BlockDecoder& blocks)
    : blocks_(blocks) {
  // The bytes begin with the one that holds begin_bit, so a block from bit 1003 to 9003 starts at
  // bit 3 and must end at 8003.
  const int first_bit = static_cast<int>(bits.begin_bit % 8);
  BitReader reader(bits.bytes.data(), bits.bytes.size(), first_bit);
  const std::uint64_t magic = (std::uint64_t{reader.Get(24)} << 24) | reader.Get(24);
  failed_ =
      magic != kBlockMagic || !blocks_.Decode(reader, level) ||
      reader.Position() != static_cast<std::uint64_t>(first_bit + bits.end_bit - bits.begin_bit) ||
      !blocks_.Verify();
}

std::size_t BlockInMemory::Next(char* buffer, std::size_t size) {
  if (failed_) return 0;
  return blocks_.Read(reinterpret_cast<std::uint8_t*>(buffer), size);
}

}  // namespace tolvane::bzip2
