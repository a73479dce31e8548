// The chunk list reader on any text: a list is refused with a reason, or written again and read
// back as the same revision and the same indexes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "delta_formats/chunk_list.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace manifest = tolvane::manifest;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<manifest::ChunkList> list = manifest::ReadChunkList(text, &why);
  if (!list) {
    Check(!why.empty());
    return 0;
  }
  const std::string written = manifest::WriteChunkList(*list);
  const std::optional<manifest::ChunkList> again = manifest::ReadChunkList(written);
  Check(again && again->revision == list->revision &&
        again->indexes.size() == list->indexes.size());
  for (auto a = again->indexes.begin(), b = list->indexes.begin(); a != again->indexes.end();
       ++a, ++b) {
    Check(a->first == b->first && a->second.hash == b->second.hash &&
          a->second.size == b->second.size);
  }
  // What the publisher writes is the one way to write that list.
  Check(manifest::WriteChunkList(*again) == written);
  return 0;
}
