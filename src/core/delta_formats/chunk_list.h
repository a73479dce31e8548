#pragma once
// The list of a revision's chunk indexes (`chunks/<revision>.lst` beside the manifest): which
// index describes the large file whose content has a given MD5. It names every index by its
// BLAKE2b and size, so an index that verifies against it is the one the publisher wrote; signed
// like the manifest when the operator signs. Text of ASCII lines:
//   TolvaneChunkList|1
//   Rev|42
//   <md5 of the file>|<BLAKE2b of its index>|<bytes of the index>
// Reading is bounded and trusts nothing. Any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "delta_formats/chunking.h"

namespace tolvane::manifest {

// A list longer than this is refused: a line is 84 bytes, so it names a few hundred thousand.
inline constexpr std::size_t kMaxChunkListBytes = 32 << 20;

struct IndexName {
  chunking::ChunkHash hash{};
  std::int64_t size = 0;
};

struct ChunkList {
  std::int32_t revision = 0;
  std::map<std::string, IndexName> indexes;  // by the MD5 text of the file (lowercase)
};

// The list's file name under the chunk folder.
std::string ChunkListFileName(std::int32_t revision);

std::string WriteChunkList(const ChunkList& list);
// Nothing, with `why` set (English), when the text is no sound list.
std::optional<ChunkList> ReadChunkList(std::string_view text, std::string* why = nullptr);

}  // namespace tolvane::manifest
