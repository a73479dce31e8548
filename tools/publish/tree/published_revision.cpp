#include "publish/tree/published_revision.h"

#include <string>
#include <string_view>

#include "bzip2/bzip2_stream.h"
#include "manifest/manifest.h"
#include "platform/path.h"
#include "util/integer.h"
#include "util/stream.h"

namespace tolvane::publish {
namespace {

// The settings section comes first and holds two short lines.
constexpr std::int32_t kHead = 4096;

std::optional<std::int32_t> RevisionIn(std::string_view text) {
  const std::string open = "[" + std::string(manifest::kSettingsSection) + "]";
  const std::string close = "[/" + std::string(manifest::kSettingsSection) + "]";
  const std::string key = std::string(manifest::kRevisionKey) + "|";
  bool inside = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // a line the head cut short
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == open) inside = true;
    if (line == close) break;
    if (inside && line.starts_with(key)) return ParseInteger(line.substr(key.size()));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> PublishedRevision(const std::filesystem::path& out) {
  const std::filesystem::path manifest = out / "files.lst.bz2";
  std::error_code error;
  if (!std::filesystem::is_regular_file(manifest, error)) return std::nullopt;
  std::string head(kHead, '\0');
  try {
    TFileStream source(platform::ToPlatformName(manifest), TFileStream::Access::kRead);
    TBZDecompressionStream stream(source);
    std::int32_t got = 0;
    for (std::int32_t n; got < kHead && (n = stream.Read(head.data() + got, kHead - got)) > 0;) {
      got += n;
    }
    head.resize(static_cast<std::size_t>(got));
  } catch (const std::exception&) {
    return std::nullopt;  // a manifest that does not decode names no revision a player holds
  }
  return RevisionIn(head);
}

}  // namespace tolvane::publish
