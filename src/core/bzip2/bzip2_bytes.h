#pragma once
// Small bzip2 streams held whole in memory: the chunk indexes and the frames of the packs. Any
// thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The bytes as one bzip2 stream of level 9 (libbz2's). Throws EBZCompressionError with libbz2's
// code.
std::string CompressToBzip2(std::string_view raw);

// What decodes from exactly one whole bzip2 stream, by our own block decoder; nothing for any other
// bytes, or when it decodes to more than `most` bytes (then `too_large`, when given, is set).
std::optional<std::string> DecodeBzip2(std::string_view compressed, std::size_t most,
                                       bool* too_large = nullptr);

}  // namespace tolvane
