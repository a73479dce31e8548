// The INI reader and writer on any text: a value read is within its cap, and a key that is set
// reads back as set, whatever the rest of the text holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "util/ini_file.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolvane::IniDocument document(std::string(reinterpret_cast<const char*>(data), size));
  for (const char* key : {"UpdatesUrl", "PatchUrl", "GameExe"}) {
    const std::optional<std::string> value = document.Value("main", key);
    Check(!value || value->size() <= tolvane::IniDocument::kMaxValueLength);
  }
  document.Set("main", "UpdatesUrl", "http://127.0.0.1/updates/");
  Check(document.Value("main", "UpdatesUrl") == "http://127.0.0.1/updates/");
  return 0;
}
