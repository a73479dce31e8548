/*
 * Checks that the revisions kept for rolling back still have their contents. It first goes through
 * the kept manifests on the calling thread and gathers, once per MD5, the contents that neither
 * `served` nor a chunk list covers. Then it decodes the kept copy of each on several threads and
 * compares the MD5. Faults of manifests go straight into the report; those of contents are
 * gathered under a lock and added at the end.
 */
#include "publish/release/history_check.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "delta_formats/chunk_index.h"
#include "delta_formats/chunk_list.h"
#include "platform/path.h"
#include "publish/release/chunk_folder_check.h"
#include "publish/tree/compress.h"
#include "publish/tree/published_revision.h"
#include "publish/tree/publisher.h"
#include "publish/tree/revision_history.h"
#include "util/cp1251.h"
#include "util/file_io.h"
#include "util/misc.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

std::string Served(const std::string& name) { return std::string(chunking::kChunkFolder) + name; }

// The contents that any chunk list of the folder names: large files, kept by their indexes.
std::set<std::string> IndexedContents(const fs::path& folder) {
  std::set<std::string> indexed;
  for (const auto& [revision, name] : RevisionListNames(folder, ".lst")) {
    std::string text;
    // A list that does not read is passed over without a fault here. Contents that only it names
    // then count as not indexed, so a kept copy of each is looked for.
    if (!ReadWholeFile(platform::ToPlatformName(folder / name), text)) continue;
    if (const auto list = manifest::ReadChunkList(text)) {
      for (const auto& entry : list->indexes) indexed.insert(entry.first);
    }
  }
  return indexed;
}

// The kept manifests of the folder by revision, by the name each has.
std::map<std::int32_t, std::string> KeptManifests(const fs::path& folder) {
  std::map<std::int32_t, std::string> kept;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::u8string utf8 = it->path().filename().u8string();
    const std::string name(utf8.begin(), utf8.end());
    if (const auto revision = KeptManifestRevision(name)) kept[*revision] = name;
  }
  return kept;
}

// A content a kept manifest needs, with the first file that names it.
struct Needed {
  std::string md5;
  std::string named_by;  // "revision N's path"
};

// Runs on several threads at once, so it touches only its arguments and its own locals.
std::optional<std::string> ContentFault(const fs::path& folder, const Needed& needed) {
  const fs::path file = folder / KeptContentName(needed.md5);
  std::error_code error;
  // False also for a folder of that name or a failed query, which are reported as missing too; the
  // error code keeps it from throwing.
  if (!fs::is_regular_file(file, error)) {
    return "missing; " + needed.named_by + " needs it to be rolled back to";
  }
  try {
    const Decoded decoded = DecodeFile(platform::ToPlatformName(file));
    if (decoded.digest != needed.md5) return "decodes to MD5 " + decoded.digest;
  } catch (const std::exception& e) {
    return std::string("does not decode: ") + e.what();
  }
  return std::nullopt;
}

}  // namespace

void CheckHistory(const fs::path& folder, std::int32_t tree_revision,
                  const std::set<std::string>& served, unsigned threads, TreeCheckReport& report) {
  const std::set<std::string> indexed = IndexedContents(folder);
  std::map<std::string, Needed> needed;
  for (const auto& [revision, name] : KeptManifests(folder)) {
    // Manifests newer than the tree are left out: with the tree at 41, a kept manifest of 42 is
    // not read.
    if (revision > tree_revision) continue;
    manifest::ManifestContent content;
    try {
      content = ReadPublishedManifest(folder / name);
    } catch (const PublishError& e) {
      report.faults.push_back(Served(name) + ": does not read: " + e.what());
      continue;
    }
    if (content.revision != revision) {
      report.faults.push_back(Served(name) + ": says revision " + std::to_string(content.revision));
      continue;
    }
    for (const manifest::FileEntry& file : FilesOf(content)) {
      if (served.contains(file.digest) || indexed.contains(file.digest)) continue;
      // The first revision to need a content is the one named, and the map runs upwards: if 38 and
      // 40 both need it, the fault says "revision 38's". The path is turned from CP1251 with
      // backslashes into UTF-8 with slashes.
      needed.emplace(file.digest,
                     Needed{file.digest, "revision " + std::to_string(revision) + "'s " +
                                             Cp1251ToUtf8(ReplaceAll(file.path, "\\", "/"))});
    }
  }
  // The parallel run hands out positions, which a map cannot be asked by. The pointers hold
  // because `needed` is not changed from here on.
  std::vector<const Needed*> contents;
  for (const auto& entry : needed) contents.push_back(&entry.second);
  std::vector<std::string> faults;
  std::mutex mutex;
  RunInParallel(contents.size(), threads, [&](std::size_t i) {
    // Decoded before the lock is taken, so threads wait for each other only to add a line.
    const auto fault = ContentFault(folder, *contents[i]);
    const std::lock_guard lock(mutex);
    if (fault) faults.push_back(Served(KeptContentName(contents[i]->md5)) + ": " + *fault);
  });
  // Threads finish in no fixed order; sorting gives the same report for the same folder.
  std::sort(faults.begin(), faults.end());
  report.faults.insert(report.faults.end(), faults.begin(), faults.end());
}

}  // namespace tolvane::publish
