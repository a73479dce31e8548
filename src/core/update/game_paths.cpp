/*
 * Judges a manifest path from its text alone and stops at the first bad sign; only a whole ".."
 * part counts, so "maps/a..b" passes.
 */
#include "update/game_paths.h"

#include <string>

#include "util/misc.h"

namespace tolvane {

bool LeavesGameFolder(std::string_view path) {
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 32) return true;
  }
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) return true;
  if (path.find(':') != std::string_view::npos) return true;
  for (const std::string& part : SplitFields(path, "\\/")) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace tolvane
