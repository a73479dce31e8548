/*
 * Decodes a manifest as a stream and cuts it into lines, so that a reader can stop early without
 * holding the whole text. PublishedRevision and PublishedNormalFiles go through ForEachLineOf,
 * which leaves off at the end of their one section. ReadPublishedManifest follows the section tags
 * itself and sorts the lines into a ManifestContent with TakeLine, and FilesOf flattens that into
 * one list. The two kinds of reader differ in strictness: the first pass over a line they cannot
 * parse, the last refuses the manifest for it.
 */
#include "publish/tree/published_revision.h"

#include <functional>
#include <string>
#include <string_view>

#include "bzip2/bzip2_stream.h"
#include "manifest/manifest.h"
#include "platform/path.h"
#include "publish/tree/publisher.h"
#include "util/cp1251.h"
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
  // Holds the tail of a line cut by the end of a read: "ab\ncd" and then "e\n" hand out "ab" and
  // "cde".
  std::string pending;
  char buffer[65536];
  for (std::int32_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) {
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t begin = 0;
    for (std::size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1) {
      // Points into `pending`, which the erase below changes, so `take` must copy what it keeps.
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
    // The order of these steps keeps both tags from `take`: the closing one returns before the
    // call, and the opening one sets `inside` only after it. A manifest without the section is
    // read to its end and hands out nothing.
    if (line == close) return false;
    if (inside) take(line);
    inside = inside || line == open;
    return true;
  });
}

// Takes one line of a section into `content`; false when it names nothing.
bool TakeLine(std::string_view section, std::string_view line, manifest::ManifestContent& content) {
  if (section == manifest::kSettingsSection) {
    const std::string key = std::string(manifest::kRevisionKey) + "|";
    // A number that does not parse becomes 0, which ReadPublishedManifest refuses at the end.
    // Other settings are passed over.
    if (line.starts_with(key)) content.revision = ParseInteger(line.substr(key.size())).value_or(0);
    return true;
  }
  if (section == manifest::kHostsSection) {
    const auto host = manifest::ParseHostLine(line);
    if (host) content.hosts.push_back(*host);
    return host.has_value();
  }
  // Lines of a section with an unknown name come here too: they must parse as file lines, but are
  // then dropped.
  auto entry = manifest::ParseFileLine(line);
  if (!entry) return false;
  if (section == manifest::kSelfSection) {
    content.self = std::move(*entry);
  } else if (section == manifest::kCriticalFilesSection) {
    content.critical_files.push_back(std::move(*entry));
  } else if (section == manifest::kNormalFilesSection) {
    content.normal_files.push_back(std::move(*entry));
  }
  return true;
}

}  // namespace

std::optional<std::int32_t> PublishedRevision(const fs::path& out) {
  std::error_code error;
  if (!fs::is_regular_file(ManifestOf(out), error)) return std::nullopt;
  const std::string key = std::string(manifest::kRevisionKey) + "|";
  std::optional<std::int32_t> revision;
  try {
    ForEachLineOf(ManifestOf(out), manifest::kSettingsSection, [&](std::string_view line) {
      // The first value that parses wins, whereas TakeLine lets a later line replace an earlier
      // one.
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
    // Thrown rather than returned as an empty map, which would look like a tree without a manifest
    // and leave a build of the same revision nothing to compare with.
    throw PublishError(platform::ToPlatformName(ManifestOf(out)) + ": " + e.what());
  }
  return files;
}

manifest::ManifestContent ReadPublishedManifest(const fs::path& compressed) {
  const std::string name = platform::ToPlatformName(compressed);
  manifest::ManifestContent content;
  std::string section;
  std::string fault;
  try {
    ForEachLine(compressed, [&](std::string_view line) {
      if (line.starts_with("[/")) {
        // Any closing tag ends the section, whatever its name; lines between sections are then
        // skipped.
        section.clear();
      } else if (line.starts_with('[') && line.ends_with(']')) {
        section = line.substr(1, line.size() - 2);
      } else if (!line.empty() && !section.empty() && !TakeLine(section, line, content)) {
        // Kept in `fault` and thrown after the loop, since an exception from here would be caught
        // below and reported as a failure to decode.
        fault = "[" + section + "] line names nothing: " + Cp1251ToUtf8(std::string(line));
      }
      return fault.empty();
    });
  } catch (const std::exception& e) {
    throw PublishError(name + ": does not decode: " + e.what());
  }
  if (!fault.empty()) throw PublishError(name + ": " + fault);
  if (content.revision < 1) throw PublishError(name + ": names no revision");
  return content;
}

// Returns copies, so the list may outlive `content`; a manifest without a self entry starts with
// its critical files.
std::vector<manifest::FileEntry> FilesOf(const manifest::ManifestContent& content) {
  std::vector<manifest::FileEntry> files;
  if (content.self) files.push_back(*content.self);
  files.insert(files.end(), content.critical_files.begin(), content.critical_files.end());
  files.insert(files.end(), content.normal_files.begin(), content.normal_files.end());
  return files;
}

}  // namespace tolvane::publish
