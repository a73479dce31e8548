#pragma once
// What a file of the chunk folder is, told by its name alone, as the publisher names its files:
// the revisions' chunk and patch lists and their signatures, the manifests of kept revisions,
// indexes, packs, patches, earlier contents of small files, and what a build writes first under
// another name. The one place that reads these names. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::publish {

enum class ChunkFileKind {
  kChunkList,       // N.lst
  kPatchList,       // N.patches
  kKeptManifest,    // N.files.lst.bz2: the manifest of kept revision N as it was published
  kSignature,       // of one of those three: its name and ".minisig"
  kIndex,           // <hash>.idx
  kPack,            // <hash>.pack
  kPatch,           // <hash>.patch
  kEarlierContent,  // <md5>.bz2: the content of a small file that a kept revision lists
  kTemporary,       // ends in ".tmp": written by a build and renamed in, or left by one that failed
  kUnknown,         // no name the publisher writes
};

inline constexpr std::string_view kChunkListEnding = ".lst";
inline constexpr std::string_view kPatchListEnding = ".patches";
inline constexpr std::string_view kKeptManifestEnding = ".files.lst.bz2";
inline constexpr std::string_view kSignatureEnding = ".minisig";
inline constexpr std::string_view kTemporaryEnding = ".tmp";

struct ChunkFileName {
  ChunkFileKind kind = ChunkFileKind::kUnknown;
  // Of a list or a kept manifest, and of the file a signature signs.
  std::optional<std::int32_t> revision = std::nullopt;
  ChunkFileKind signs = ChunkFileKind::kUnknown;  // of a signature
};

ChunkFileName ReadChunkFileName(std::string_view name);

// The revision that `name` spells before `ending`, as the publisher spells it (no sign or zeros
// added); nothing for any other name.
std::optional<std::int32_t> RevisionBefore(std::string_view name, std::string_view ending);

}  // namespace tolvane::publish
