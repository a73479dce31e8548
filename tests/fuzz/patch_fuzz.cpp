// The patch reader and the patch list reader on any bytes. A patch is applied to an earlier
// content of the size its ends name (bounded): it is refused with a reason, or it makes exactly
// the new size, never reading past the earlier content. A list is refused with a reason, or
// written again and read back as the same list.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "delta_formats/file_patch.h"
#include "delta_formats/patch_list.h"
#include "support/memory_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void ApplyAny(const std::string& bytes) {
  namespace patching = tolvane::patching;
  std::uint64_t earlier_size = 0;
  std::uint64_t made = 0;
  try {
    tolvane::testing::MemoryStream ends_only(bytes);
    earlier_size = patching::PatchReader(ends_only).Ends().old_size;
  } catch (const patching::EPatchUnusable&) {
    return;
  }
  // A patch whose earlier content is too large to stand in memory is read, not applied.
  const std::uint64_t held = std::min<std::uint64_t>(earlier_size, 1 << 20);
  const std::string earlier(held, 'e');
  tolvane::testing::MemoryStream in(bytes);
  try {
    const patching::PatchEnds ends = patching::ApplyPatch(
        in,
        [&](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
          Check(offset <= earlier_size && size <= earlier_size - offset);
          if (offset + size > held) throw patching::EPatchUnusable("past what the test holds");
          std::memcpy(out, earlier.data() + offset, size);
        },
        [&](const std::uint8_t*, std::size_t size) { made += size; });
    Check(made == ends.new_size);
  } catch (const patching::EPatchUnusable& error) {
    Check(std::strlen(error.what()) > 0);
  }
}

void ReadAnyList(std::string_view text) {
  namespace manifest = tolvane::manifest;
  std::string why;
  const std::optional<manifest::PatchList> list = manifest::ReadPatchList(text, &why);
  if (!list) {
    Check(!why.empty());
    return;
  }
  const std::string written = manifest::WritePatchList(*list);
  const std::optional<manifest::PatchList> again = manifest::ReadPatchList(written);
  Check(again && again->revision == list->revision &&
        again->patches.size() == list->patches.size());
  Check(manifest::WritePatchList(*again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ApplyAny(bytes);
  ReadAnyList(bytes);
  return 0;
}
