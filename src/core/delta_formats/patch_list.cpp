/*
 * Writes and reads a revision's patches, keyed by a pair of content MD5s. A line has one of two
 * shapes: five fields when the pair has a patch, or three ending in kWhole when it has none. The
 * reader tells them apart by the field count and that word, and a pair without a patch is stored
 * as an empty optional, so it stays distinct from a pair that is not listed.
 */
#include "delta_formats/patch_list.h"

#include <vector>

#include "delta_formats/revision_list.h"
#include "digest/md5.h"
#include "util/hex.h"

namespace tolvane::manifest {
namespace {

constexpr std::string_view kHeader = "TolvanePatchList|1";
constexpr std::string_view kWhole = "whole";

// Only whether the text reads as an MD5 matters; the digest is dropped, because the list is keyed
// by the text itself.
bool ReadDigest(std::string_view text) {
  MD5Digest digest;
  return ReadHex(text, digest);
}

}  // namespace

std::string PatchListFileName(std::int32_t revision) {
  return std::to_string(revision) + ".patches";
}

std::string WritePatchList(const PatchList& list) {
  std::string text = RevisionListHead(kHeader, list.revision);
  for (const auto& [contents, patch] : list.patches) {
    text += contents.first + "|" + contents.second + "|";
    text += patch ? chunking::HashToHex(patch->hash) + "|" + std::to_string(patch->size) + "|" +
                        std::to_string(patch->new_size)
                  : std::string(kWhole);
    text += "\n";
  }
  return text;
}

std::optional<PatchList> ReadPatchList(std::string_view text, std::string* why) {
  PatchList list;
  const auto line = [&list](const std::vector<std::string_view>& fields) -> const char* {
    if (fields.size() < 3) return "a line has too few fields";
    if (!ReadDigest(fields[0]) || !ReadDigest(fields[1])) return "a line's MD5s do not read";
    std::pair<std::string, std::string> contents(fields[0], fields[1]);
    // Three fields with another last word fall through to the check for five and are refused
    // there.
    if (fields.size() == 3 && fields[2] == kWhole) {
      // Moving `contents` is fine because this branch returns; the emplace further down still
      // finds it whole.
      list.patches.emplace(std::move(contents), std::nullopt);
      return nullptr;
    }
    PatchName patch;
    // The count is tested first, so fields[3] and fields[4] are touched only when they exist. A
    // patch of 0 bytes is refused, but a new content of 0 bytes is accepted.
    if (fields.size() != 5 || !ReadHex(fields[2], patch.hash) ||
        !ReadListNumber(fields[3], patch.size) || patch.size == 0 ||
        !ReadListNumber(fields[4], patch.new_size)) {
      return "a line does not read as a patch's name, its size and the new content's size";
    }
    list.patches.emplace(std::move(contents), patch);
    return nullptr;
  };
  if (!ReadRevisionList(text, kHeader, "patch list", kMaxPatchListBytes, list.revision, line,
                        why)) {
    return std::nullopt;
  }
  return list;
}

}  // namespace tolvane::manifest
