#include "bzip2/bzip2_bytes.h"

#include <bzlib.h>

#include <limits>
#include <vector>

#include "bzip2/bzip2_memory_stream.h"
#include "bzip2/bzip2_stream.h"

namespace tolvane {

std::string CompressToBzip2(std::string_view raw) {
  if (raw.size() > std::numeric_limits<unsigned>::max() / 2) {
    throw EBZCompressionError(BZ_PARAM_ERROR);
  }
  // bzip2's own bound for what a stream may grow to past its input.
  unsigned length = static_cast<unsigned>(raw.size() + raw.size() / 100 + 600);
  std::string packed(length, '\0');
  // Level 9 for the best ratio; work factor 30 is libbz2's default. libbz2 only reads its source,
  // though its signature does not say so.
  const int status = BZ2_bzBuffToBuffCompress(packed.data(), &length, const_cast<char*>(raw.data()),
                                              static_cast<unsigned>(raw.size()), 9, 0, 30);
  if (status != BZ_OK) throw EBZCompressionError(status);
  packed.resize(length);
  return packed;
}

std::optional<std::string> DecodeBzip2(std::string_view compressed, std::size_t most,
                                       bool* too_large) {
  bzip2::BlockDecoder blocks;
  bzip2::MemoryStream stream(reinterpret_cast<const std::uint8_t*>(compressed.data()),
                             compressed.size(), blocks);
  std::string raw;
  std::vector<char> buffer(1 << 16);
  while (!stream.Ended() && !stream.Failed()) {
    const std::size_t got = stream.Next(buffer.data(), buffer.size());
    if (got > most - raw.size()) {
      if (too_large) *too_large = true;
      return std::nullopt;
    }
    raw.append(buffer.data(), got);
  }
  if (!stream.Ended()) return std::nullopt;
  return raw;
}

}  // namespace tolvane
