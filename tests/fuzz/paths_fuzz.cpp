// The path rule of the scan on any manifest path: a path that the rule lets through becomes a local
// name that stays inside the game folder (relative, no ".." part, no drive, no control byte).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "manifest/game_paths.h"
#include "util/local_path.h"
#include "util/misc.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  if (tolvane::LeavesGameFolder(path)) return 0;
  const std::string local = tolvane::LocalName(path);
  Check(local.empty() || (local.front() != '/' && local.front() != '\\'));
  Check(local.find(':') == std::string::npos);
  for (const char c : local) Check(static_cast<unsigned char>(c) >= 32);
  for (const std::string& part : tolvane::SplitFields(local, "\\/")) Check(part != "..");
  return 0;
}
