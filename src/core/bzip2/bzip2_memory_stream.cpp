#include "bzip2/bzip2_memory_stream.h"

namespace tolvane::bzip2 {

MemoryStream::MemoryStream(const std::uint8_t* data, std::size_t size, BlockDecoder& blocks)
    : data_(data), bits_(data, size), size_(size), block_(blocks) {
  if (!StartStream()) Fail();
}

// The header of the stream at the reader's byte: "BZh" and the level.
bool MemoryStream::StartStream() {
  const std::size_t at = static_cast<std::size_t>(bits_.Position() / 8);
  if (size_ - at < 4 || data_[at] != 'B' || data_[at + 1] != 'Z' || data_[at + 2] != 'h' ||
      data_[at + 3] < '1' || data_[at + 3] > '9') {
    return false;
  }
  bits_.Get(32);
  level_ = static_cast<char>(data_[at + 3]);
  combined_crc_ = 0;
  return true;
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
    if (n > 0) continue;
    combined_crc_ = CombineCrc(combined_crc_, block_.StoredCrc());
    consumed_ = bits_.Position() / 8;
    in_block_ = false;
  }
  return given;
}

// Reads the next magic: a block's is decoded and checked before any of it is given; the end's must
// carry the combined CRC, and either close the input or be followed, from its next byte, by
// another whole stream (as pbzip2 writes, and as `cat` joins them). False when no block follows.
bool MemoryStream::StartBlock() {
  for (;;) {
    const std::uint64_t magic = (std::uint64_t{bits_.Get(24)} << 24) | bits_.Get(24);
    if (magic == kBlockMagic) {
      if (!block_.Decode(bits_, level_) || !block_.Verify()) Fail();
      return !failed_;
    }
    if (magic != kEndMagic || bits_.Get(32) != combined_crc_ || bits_.Overrun()) break;
    if (const auto padding = static_cast<int>((8 - bits_.Position() % 8) % 8); padding > 0) {
      bits_.Get(padding);
    }
    consumed_ = bits_.Position() / 8;
    if (consumed_ == size_) {
      ended_ = true;
      return false;
    }
    if (!StartStream()) break;
  }
  Fail();
  return false;
}

BlockInMemory::BlockInMemory(const BitRun& bits, char level, BlockDecoder& blocks)
    : blocks_(blocks) {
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
