#include "publish/chunks/chunk_names.h"

#include <algorithm>

#include "util/integer.h"

namespace tolvane::publish {
namespace {

// The digits of a chunk hash, an MD5 and a patch's name: 32 lower-case hexadecimal digits.
bool IsHashName(std::string_view name, std::string_view ending) {
  if (!name.ends_with(ending) || name.size() != 32 + ending.size()) return false;
  return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A name a build signs: a list of its revision or a kept manifest.
ChunkFileName SignedName(std::string_view name) {
  for (const auto& [ending, kind] : {std::pair{kKeptManifestEnding, ChunkFileKind::kKeptManifest},
                                     std::pair{kChunkListEnding, ChunkFileKind::kChunkList},
                                     std::pair{kPatchListEnding, ChunkFileKind::kPatchList}}) {
    if (const auto revision = RevisionBefore(name, ending)) return {kind, revision};
  }
  return {};
}

}  // namespace

std::optional<std::int32_t> RevisionBefore(std::string_view name, std::string_view ending) {
  if (!name.ends_with(ending)) return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - ending.size());
  const auto revision = ParseInteger(digits);
  if (!revision || std::to_string(*revision) != digits) return std::nullopt;
  return revision;
}

ChunkFileName ReadChunkFileName(std::string_view name) {
  if (name.ends_with(kTemporaryEnding)) return {.kind = ChunkFileKind::kTemporary};
  if (name.ends_with(kSignatureEnding)) {
    const ChunkFileName signed_file =
        SignedName(name.substr(0, name.size() - kSignatureEnding.size()));
    if (signed_file.kind == ChunkFileKind::kUnknown) return {};
    return {.kind = ChunkFileKind::kSignature,
            .revision = signed_file.revision,
            .signs = signed_file.kind};
  }
  if (const ChunkFileName signed_file = SignedName(name);
      signed_file.kind != ChunkFileKind::kUnknown) {
    return signed_file;
  }
  for (const auto& [ending, kind] :
       {std::pair{std::string_view(".idx"), ChunkFileKind::kIndex},
        std::pair{std::string_view(".pack"), ChunkFileKind::kPack},
        std::pair{std::string_view(".patch"), ChunkFileKind::kPatch},
        std::pair{std::string_view(".bz2"), ChunkFileKind::kEarlierContent}}) {
    if (IsHashName(name, ending)) return {.kind = kind};
  }
  return {};
}

}  // namespace tolvane::publish
