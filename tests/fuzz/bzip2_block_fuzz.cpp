// Our block decoder on damaged blocks that carry the CRC libbz2 computes for them, so that the
// damage reaches the transform and the expansion instead of stopping at the CRC. The input is a
// block's fields: three bytes of origin, then its last column. Whatever our decoder takes into its
// transform decodes to exactly libbz2's bytes, it takes nothing libbz2 refuses, and our stream
// decoders, block-parallel and whole, give what libbz2's stream gives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bzip2/bzip2_block_decoder.h"
#include "bzip2/bzip2_decoder.h"
#include "bzip2/bzip2_stream.h"
#include "support/bzip2_writer.h"
#include "support/memory_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::size_t kMostColumn = 1 << 14;

std::string ReadAll(tolvane::TStream& decoder) {
  std::string out;
  std::vector<char> buffer(65536);
  try {
    for (std::int32_t n; (n = decoder.Read(buffer.data(), 65536)) > 0;)
      out.append(buffer.data(), n);
  } catch (const tolvane::EBZip2Error& failure) {
    out += std::string("\nerror: ") + failure.what();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size - 3 > kMostColumn) return 0;
  tolvane::testing::CraftedBlock block;
  block.column.assign(reinterpret_cast<const char*>(data) + 3, size - 3);
  block.origin = (std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2]) %
                 static_cast<std::uint32_t>(block.column.size() + 1);
  const std::string stream = tolvane::testing::WriteStream({.blocks = {block}});
  const auto theirs = tolvane::testing::Libbz2Output(block);

  static tolvane::bzip2::BlockDecoder blocks;
  tolvane::bzip2::BitReader bits(reinterpret_cast<const std::uint8_t*>(stream.data()),
                                 stream.size(), 0);
  bits.Get(32);
  bits.Get(24);
  bits.Get(24);
  if (blocks.Decode(bits, '9')) {
    const bool verified = blocks.Verify();
    Check(theirs.has_value() == verified);
    if (verified) {
      std::string ours(theirs->size() + 1, '\0');
      ours.resize(blocks.Read(reinterpret_cast<std::uint8_t*>(ours.data()), ours.size()));
      Check(ours == *theirs);
    }
  }

  tolvane::testing::MemoryStream one_thread_source(stream);
  tolvane::TBZDecompressionStream one_thread(one_thread_source);
  const std::string reference = ReadAll(one_thread);
  for (const std::int64_t parallel_from : {std::int64_t{0}, INT64_MAX}) {
    tolvane::testing::MemoryStream source(stream);
    tolvane::Bzip2Decoder decoder(source, {.jobs = 2, .min_parallel_size = parallel_from});
    Check(ReadAll(decoder) == reference);
  }
  return 0;
}
