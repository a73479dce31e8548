#include "publish/tree/published_revision.h"

#include <functional>
#include <string>
#include <string_view>

#include "bzip2/bzip2_stream.h"
#include "manifest/manifest.h"
#include "platform/path.h"
#include "publish/tree/publisher.h"
#include "util/integer.h"
#include "util/stream.h"

namespace tolvane::publish {
namespace {

namespace fs = std::filesystem;

fs::path ManifestOf(const fs::path& out) { return out / "files.lst.bz2"; }

// Hands every line of the decoded manifest to `take` (its line end dropped) until `take` says
// false or the manifest ends; a last line without its end is not handed. Throws what the stream
// throws.
void ForEachLine(const fs::path& manifest, const std::function<bool(std::string_view)>& take) {
  TFileStream source(platform::ToPlatformName(manifest), TFileStream::Access::kRead);
  TBZDecompressionStream stream(source);
  std::string pending;
  char buffer[65536];
  for (std::int32_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) {
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t begin = 0;
    for (std::size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1) {
      std::string_view line(pending.data() + begin, end - begin);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!take(line)) return;
    }
    pending.erase(0, begin);
  }
}

// Calls `take` for each line of `section`, and stops reading after it.
void ForEachLineOf(const fs::path& manifest, std::string_view section,
                   const std::function<void(std::string_view)>& take) {
  const std::string open = "[" + std::string(section) + "]";
  const std::string close = "[/" + std::string(section) + "]";
  bool inside = false;
  ForEachLine(manifest, [&](std::string_view line) {
    if (line == close) return false;
    if (inside) take(line);
    inside = inside || line == open;
    return true;
  });
}

}  // namespace

std::optional<std::int32_t> PublishedRevision(const fs::path& out) {
  std::error_code error;
  if (!fs::is_regular_file(ManifestOf(out), error)) return std::nullopt;
  const std::string key = std::string(manifest::kRevisionKey) + "|";
  std::optional<std::int32_t> revision;
  try {
    ForEachLineOf(ManifestOf(out), manifest::kSettingsSection, [&](std::string_view line) {
      if (!revision && line.starts_with(key)) revision = ParseInteger(line.substr(key.size()));
    });
  } catch (const std::exception&) {
    return std::nullopt;  // a manifest that does not decode names no revision a player holds
  }
  return revision;
}

std::map<std::string, std::string> PublishedNormalFiles(const fs::path& out) {
  std::map<std::string, std::string> files;
  std::error_code error;
  if (!fs::is_regular_file(ManifestOf(out), error)) return files;
  try {
    ForEachLineOf(ManifestOf(out), manifest::kNormalFilesSection, [&](std::string_view line) {
      if (const auto entry = manifest::ParseFileLine(line)) files[entry->path] = entry->digest;
    });
  } catch (const std::exception& e) {
    throw PublishError(platform::ToPlatformName(ManifestOf(out)) + ": " + e.what());
  }
  return files;
}

}  // namespace tolvane::publish
