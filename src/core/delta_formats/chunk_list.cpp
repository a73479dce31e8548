/*
 * Writes a ChunkList as a head and one three-field line per index, and reads it back through a
 * per-line callback that checks the fields before it stores them.
 */
#include "delta_formats/chunk_list.h"

#include "delta_formats/chunk_index.h"
#include "delta_formats/revision_list.h"
#include "digest/md5.h"
#include "util/hex.h"

namespace tolvane::manifest {
namespace {

constexpr std::string_view kHeader = "TolvaneChunkList|1";

}  // namespace

std::string ChunkListFileName(std::int32_t revision) { return std::to_string(revision) + ".lst"; }

std::string WriteChunkList(const ChunkList& list) {
  std::string text = RevisionListHead(kHeader, list.revision);
  for (const auto& [md5, index] : list.indexes) {
    text += md5 + "|" + chunking::HashToHex(index.hash) + "|" + std::to_string(index.size) + "\n";
  }
  return text;
}

std::optional<ChunkList> ReadChunkList(std::string_view text, std::string* why) {
  ChunkList list;
  const auto line = [&list](const std::vector<std::string_view>& fields) -> const char* {
    if (fields.size() < 3) return "a line has too few fields";
    IndexName index;
    MD5Digest digest;
    // A size of 67108864 (kMaxIndexBytes) still passes, 67108865 does not, and 0 is refused as
    // well.
    if (fields.size() > 3 || !ReadHex(fields[0], digest) || !ReadHex(fields[1], index.hash) ||
        !ReadListNumber(fields[2], index.size) || index.size == 0 ||
        index.size > chunking::kMaxIndexBytes) {
      return "a line does not read as a file's MD5, an index name and its size";
    }
    // The key is the MD5 as the line spells it, copied so that the list does not depend on the
    // views. When an MD5 comes twice, emplace keeps the first entry.
    list.indexes.emplace(std::string(fields[0]), index);
    return nullptr;
  };
  if (!ReadRevisionList(text, kHeader, "chunk list", kMaxChunkListBytes, list.revision, line,
                        why)) {
    return std::nullopt;
  }
  return list;
}

}  // namespace tolvane::manifest
