#pragma once
// A whole bzip2 stream held in memory, decoded block by block with our own block decoder: the
// header, the blocks with their CRCs, the end magic with the combined CRC, and nothing after it
// but the last byte's padding or further whole streams, as `bzip2 -dc` takes them; and a single
// block held apart from its stream. Whatever it does not take (see BlockDecoder) fails it, for
// libbz2 to decode the stream or to give its own error. One thread per object.

#include <cstddef>
#include <cstdint>

#include "bzip2/bzip2_block_decoder.h"
#include "bzip2/bzip2_blocks.h"

namespace tolvane::bzip2 {

class MemoryStream {
 public:
  // `data` stays unchanged and alive as long as the object; `blocks` serves this stream only
  // until it is done with.
  MemoryStream(const std::uint8_t* data, std::size_t size, BlockDecoder& blocks);

  // Up to `size` more bytes of output, only of blocks whose CRC checked; fewer only at the end or
  // on failure.
  std::size_t Next(char* buffer, std::size_t size);
  bool Ended() const { return ended_; }
  bool Failed() const { return failed_; }
  // Bytes of the input behind the blocks already given whole.
  std::uint64_t Consumed() const { return consumed_; }

 private:
  bool StartStream();
  bool StartBlock();
  void Fail() { failed_ = true; }

  const std::uint8_t* data_;
  BitReader bits_;
  std::size_t size_;
  BlockDecoder& block_;
  char level_ = '9';
  bool in_block_ = false;
  std::uint32_t combined_crc_ = 0;
  std::uint64_t consumed_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// One block of a stream, cut out of it by its magics: its bits from its magic to the next magic,
// decoded whole and checked against its CRC when the object is made. It fails when the bits are
// not exactly one good block (a magic found inside a block's data cuts it short). One thread.
class BlockInMemory {
 public:
  // `bits` stays unchanged and alive as long as the object; `blocks` serves this block only until
  // it is done with.
  BlockInMemory(const BitRun& bits, char level, BlockDecoder& blocks);

  // Up to `size` more bytes of the block's output; 0 at its end or when it failed.
  std::size_t Next(char* buffer, std::size_t size);
  bool Failed() const { return failed_; }
  // The CRC the block carries, once it did not fail.
  std::uint32_t Crc() const { return blocks_.StoredCrc(); }

 private:
  BlockDecoder& blocks_;
  bool failed_ = false;
};

}  // namespace tolvane::bzip2
