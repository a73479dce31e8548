#pragma once
// The list of a revision's patches (`chunks/<revision>.patches` beside the chunk list): for a
// large file whose content changed from the previous revision, the patch that makes the new
// content of exactly the earlier one, named by its BLAKE2b and size, with the new content's size;
// or "whole" where the two share too little for a patch to pay. Signed like the manifest when the
// operator signs. Text of ASCII lines:
//   TolvanePatchList|1
//   Rev|42
//   <md5 of the earlier content>|<md5 of the new>|<BLAKE2b of the patch>|<its bytes>|<new size>
//   <md5 of the earlier content>|<md5 of the new>|whole
// Reading is bounded and trusts nothing. Any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "delta_formats/chunking.h"

namespace tolvane::manifest {

inline constexpr std::size_t kMaxPatchListBytes = 32 << 20;

struct PatchName {
  chunking::ChunkHash hash{};
  std::int64_t size = 0;       // of the patch file
  std::uint64_t new_size = 0;  // of the content it makes
};

struct PatchList {
  std::int32_t revision = 0;
  // By the MD5 texts (lowercase) of the earlier and the new content; nothing: the new content
  // comes whole.
  std::map<std::pair<std::string, std::string>, std::optional<PatchName>> patches;
};

std::string PatchListFileName(std::int32_t revision);

std::string WritePatchList(const PatchList& list);
// Nothing, with `why` set (English), when the text is no sound list.
std::optional<PatchList> ReadPatchList(std::string_view text, std::string* why = nullptr);

}  // namespace tolvane::manifest
