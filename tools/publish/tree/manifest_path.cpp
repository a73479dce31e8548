/*
 * Checks the UTF-8 path first, then converts it once to Windows-1251 and derives the manifest
 * spelling from the served one. PublishedPath later turns the served spelling into the place of
 * the .bz2 in the tree.
 */
#include "publish/tree/manifest_path.h"

#include <algorithm>

#include "platform/path.h"
#include "util/cp1251.h"
#include "util/misc.h"

namespace tolvane::publish {

std::optional<ManifestPath> ToManifestPath(std::string_view relative, std::string& reason) {
  const auto refuse = [&reason](const char* why) {
    reason = why;
    return std::nullopt;
  };
  if (relative.empty() || relative.front() == '/') return refuse("absolute path");
  if (relative.find(':') != std::string_view::npos) return refuse("\":\" in the name");
  if (relative.find('|') != std::string_view::npos) return refuse("\"|\" in the name");
  if (relative.find('\\') != std::string_view::npos) return refuse("\"\\\" in the name");
  if (std::any_of(relative.begin(), relative.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 32; })) {
    return refuse("control character in the name");
  }
  // The launcher trims every manifest line, so a path may not begin with a blank.
  if (relative.front() == ' ') return refuse("name begins with a blank");
  // Compares whole parts, so "a/../b" is refused while "a..b" passes.
  for (const std::string& part : SplitFields(relative, "/")) {
    if (part == "..") return refuse("\"..\" in the path");
  }
  ManifestPath path;
  if (!TryUtf8ToCp1251(relative, path.served)) {
    return refuse("name has characters that Windows-1251 cannot hold");
  }
  // Backslashes were refused above, so each one here stands for a "/" and the two spellings map
  // back to each other.
  path.manifest = ReplaceAll(path.served, "/", "\\");
  return path;
}

std::filesystem::path PublishedPath(const std::filesystem::path& out, const std::string& served) {
  return out / platform::FromPlatformName(served + ".bz2");
}

}  // namespace tolvane::publish
