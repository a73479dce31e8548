/*
 * Matches by recursion: a call settles the first token of the pattern and passes the rest of both
 * strings on, so a match needs both to run out together.
 */
#include "publish/tree/glob.h"

namespace tolvane::publish {

bool GlobMatch(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return path.empty();
  if (pattern.substr(0, 2) == "**") {
    std::string_view rest = pattern.substr(2);
    if (rest.substr(0, 1) == "/") {
      // "**/" also matches no folder at all.
      if (GlobMatch(rest.substr(1), path)) return true;
    }
    for (std::size_t skip = 0; skip <= path.size(); ++skip) {
      if (GlobMatch(rest, path.substr(skip))) return true;
    }
    return false;
  }
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= path.size(); ++skip) {
      if (GlobMatch(pattern.substr(1), path.substr(skip))) return true;
      // Tested after the attempt, so "*" may end right before a "/" but not pass it: "*.txt" fails
      // on "b/c.txt".
      if (skip < path.size() && path[skip] == '/') break;
    }
    return false;
  }
  if (path.empty()) return false;
  if (pattern.front() == '?' ? path.front() == '/' : pattern.front() != path.front()) return false;
  return GlobMatch(pattern.substr(1), path.substr(1));
}

}  // namespace tolvane::publish
