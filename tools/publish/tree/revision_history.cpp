#include "publish/tree/revision_history.h"

#include <system_error>
#include <vector>

#include "delta_formats/chunk_list.h"
#include "manifest/manifest.h"
#include "platform/path.h"
#include "publish/chunks/chunk_store.h"
#include "publish/tree/manifest_path.h"
#include "publish/tree/published_revision.h"
#include "publish/tree/publisher.h"
#include "util/cp1251.h"
#include "util/file_io.h"
#include "util/integer.h"
#include "util/misc.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kManifestEnding = ".files.lst.bz2";
constexpr std::string_view kContentEnding = ".bz2";
constexpr std::string_view kListEnding = ".lst";

std::optional<std::int32_t> RevisionNamed(std::string_view name, std::string_view ending) {
  if (!name.ends_with(ending)) return std::nullopt;
  const auto revision = ParseInteger(name.substr(0, name.size() - ending.size()));
  if (!revision || std::to_string(*revision) + std::string(ending) != name) return std::nullopt;
  return revision;
}

// The names of the regular files of the folder; nothing when it cannot be listed to its end, as a
// file left out of a listing must never look unneeded. A folder that is not there holds none.
std::optional<std::vector<std::string>> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return names;
    return std::nullopt;
  }
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    const bool regular = it->is_regular_file(error);
    if (error) return std::nullopt;
    const std::u8string name = it->path().filename().u8string();
    if (regular) names.emplace_back(name.begin(), name.end());
  }
  if (error) return std::nullopt;
  return names;
}

// The contents of the revision's chunk list: their files are large and kept by their indexes.
std::set<std::string> IndexedContents(const fs::path& folder, std::int32_t revision) {
  std::set<std::string> indexed;
  std::string text;
  if (!ReadWholeFile(platform::ToPlatformName(folder / manifest::ChunkListFileName(revision)),
                     text)) {
    return indexed;
  }
  if (const auto list = manifest::ReadChunkList(text)) {
    for (const auto& entry : list->indexes) indexed.insert(entry.first);
  }
  return indexed;
}

// Puts `from` under `to` too, by a link where the file system allows, else by a copy that gets
// its name only once whole; its bytes.
std::uint64_t LinkOrCopy(const fs::path& from, const fs::path& to) {
  const fs::path temporary = fs::path(to) += ".tmp";
  std::error_code error;
  fs::remove(temporary, error);
  fs::create_hard_link(from, temporary, error);
  if (error) fs::copy_file(from, temporary, error);
  if (!error) fs::rename(temporary, to, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw PublishError("cannot keep " + platform::ToPlatformName(from) + " as " +
                       platform::ToPlatformName(to) + " for rollbacks: " + error.message());
  }
  const std::uintmax_t size = fs::file_size(to, error);
  return error ? 0 : size;
}

std::set<std::string> Digests(const std::vector<manifest::FileEntry>& files) {
  std::set<std::string> digests;
  for (const manifest::FileEntry& file : files) digests.insert(file.digest);
  return digests;
}

}  // namespace

std::string KeptManifestName(std::int32_t revision) {
  return std::to_string(revision) + std::string(kManifestEnding);
}

std::optional<std::int32_t> KeptManifestRevision(std::string_view name) {
  return RevisionNamed(name, kManifestEnding);
}

std::string KeptContentName(const std::string& md5) { return md5 + std::string(kContentEnding); }

std::optional<std::string> KeptContentMd5(std::string_view name) {
  if (name.size() != 32 + kContentEnding.size() || !name.ends_with(kContentEnding)) {
    return std::nullopt;
  }
  const std::string_view md5 = name.substr(0, 32);
  for (const char c : md5) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(md5);
}

std::uint64_t KeepReplacedContents(const fs::path& out, const std::set<std::string>& unchanged) {
  const std::optional<std::int32_t> revision = PublishedRevision(out);
  if (!revision) return 0;
  manifest::ManifestContent served;
  try {
    served = ReadPublishedManifest(out / "files.lst.bz2");
  } catch (const PublishError&) {
    return 0;  // what a manifest that does not read served is not known
  }
  std::uint64_t kept_bytes = 0;
  const fs::path folder = ChunkFolder(out);
  const std::set<std::string> indexed = IndexedContents(folder, *revision);
  for (const manifest::FileEntry& file : FilesOf(served)) {
    const std::string path = ReplaceAll(file.path, "\\", "/");
    if (unchanged.contains(path) || indexed.contains(file.digest)) continue;
    const fs::path kept = folder / KeptContentName(file.digest);
    std::error_code error;
    if (fs::is_regular_file(kept, error)) continue;
    fs::create_directories(folder, error);
    const fs::path source = PublishedPath(out, path);
    // A .bz2 that is gone already cannot be kept; the tree's check names it.
    if (fs::is_regular_file(source, error)) kept_bytes += LinkOrCopy(source, kept);
  }
  return kept_bytes;
}

std::uint64_t KeepManifest(const fs::path& out, std::int32_t revision, const fs::path& compressed) {
  const fs::path folder = ChunkFolder(out);
  std::error_code error;
  fs::create_directories(folder, error);
  return LinkOrCopy(compressed, folder / KeptManifestName(revision));
}

void PruneHistory(const fs::path& out, std::int32_t revision, std::size_t keep) {
  const fs::path folder = ChunkFolder(out);
  const auto names = FileNames(folder);
  if (!names) return;
  std::set<std::int32_t> listed;
  for (const std::string& name : *names) {
    if (const auto list = RevisionNamed(name, kListEnding)) listed.insert(*list);
  }
  const std::set<std::int32_t> kept = KeptRevisions(listed, revision, keep);
  std::vector<fs::path> unkept;
  std::set<std::string> named;
  std::set<std::string> served;
  try {
    for (const std::string& name : *names) {
      const auto manifest_revision = KeptManifestRevision(name);
      if (manifest_revision && !kept.contains(*manifest_revision)) {
        unkept.push_back(folder / name);
      } else if (manifest_revision) {
        const std::set<std::string> digests =
            Digests(FilesOf(ReadPublishedManifest(folder / name)));
        named.insert(digests.begin(), digests.end());
      }
    }
    served = Digests(FilesOf(ReadPublishedManifest(out / "files.lst.bz2")));
  } catch (const PublishError&) {
    return;  // what the manifest that does not read names is not known
  }
  std::error_code ignored;  // a file that will not go is tried again by the next build
  for (const fs::path& file : unkept) fs::remove(file, ignored);
  for (const std::string& name : *names) {
    const auto md5 = KeptContentMd5(name);
    if (md5 && (!named.contains(*md5) || served.contains(*md5))) fs::remove(folder / name, ignored);
  }
}

}  // namespace tolvane::publish
