/*
 * Checks a published tree as a whole and gathers what is wrong into one TreeCheckReport instead of
 * stopping at the first fault. ReadManifest decodes the manifest to a temporary file and keeps the
 * lines that EntryFault and ListedAgain pass; FileFault then decodes the .bz2 of each on several
 * threads. The names, digests and sizes go on to CheckChunkFolder, which therefore runs after the
 * files, and the digests alone to CheckHistory. Only a manifest that cannot be read ends the check
 * early.
 */
#include "publish/release/tree_check.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

#include "bzip2/bzip2_stream.h"
#include "digest/md5.h"
#include "manifest/game_paths.h"
#include "manifest/manifest.h"
#include "manifest/manifest_reader.h"
#include "platform/path.h"
#include "platform/process.h"
#include "publish/release/chunk_folder_check.h"
#include "publish/release/history_check.h"
#include "publish/release/signature_check.h"
#include "publish/tree/compress.h"
#include "publish/tree/manifest_path.h"
#include "util/cp1251.h"
#include "util/hex.h"
#include "util/integer.h"
#include "util/misc.h"
#include "util/stream.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

constexpr const char* kManifest = "files.lst.bz2";

// The decoded manifest, in the system's temporary folder for as long as the check reads it: the
// launcher's own reader takes a file, and the tree is never written to.
class DecodedManifest {
 public:
  // The streams are locals of the constructor, so they are gone before Name() can be handed to a
  // reader.
  explicit DecodedManifest(const fs::path& compressed)
      : path_(fs::temp_directory_path() /
              ("tolvane-verify-" + std::to_string(std::random_device{}()) + ".lst")) {
    TFileStream source(platform::ToPlatformName(compressed), TFileStream::Access::kRead);
    TBZDecompressionStream decoded(source);
    TFileStream out(platform::ToPlatformName(path_), TFileStream::Access::kCreate);
    char buffer[65536];
    // Decodes 64 KiB at a time, so the manifest is not held in memory whole; a Read of 0 or less
    // ends the loop.
    for (std::int32_t n; (n = decoded.Read(buffer, sizeof buffer)) > 0;) out.WriteBuffer(buffer, n);
  }
  ~DecodedManifest() {
    // A destructor must not throw, so a file that cannot be removed is left there silently.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  // Two copies would share one path, and the first destroyed would remove the other's file.
  DecodedManifest(const DecodedManifest&) = delete;
  DecodedManifest& operator=(const DecodedManifest&) = delete;
  std::string Name() const { return platform::ToPlatformName(path_); }

 private:
  fs::path path_;
};

// The fault of one file's .bz2, or nothing.
std::optional<std::string> FileFault(const fs::path& tree, const manifest::FileEntry& entry,
                                     std::uint64_t& size) {
  // `served` keeps the manifest's CP1251 bytes for finding the file; `name` is the UTF-8 form for
  // messages.
  const std::string served = ReplaceAll(entry.path, "\\", "/");
  const std::string name = Cp1251ToUtf8(served) + ".bz2";
  const fs::path file = PublishedPath(tree, served);
  std::error_code error;
  // The size is compared before decoding, so a truncated file is told by its length without being
  // read.
  const std::uintmax_t bytes = fs::file_size(file, error);
  if (error) return name + ": missing (" + error.message() + ")";
  // The manifest's shape check let through only lines with a size.
  if (static_cast<std::uintmax_t>(*entry.download_size) != bytes) {
    return name + ": " + std::to_string(bytes) + " bytes, the manifest says " +
           std::to_string(*entry.download_size);
  }
  try {
    const Decoded decoded = DecodeFile(platform::ToPlatformName(file));
    if (decoded.digest != entry.digest) {
      return name + ": decodes to MD5 " + decoded.digest + ", the manifest says " + entry.digest;
    }
    // Set on success alone; with a fault the caller passes no size on.
    size = decoded.size;
  } catch (const std::exception& e) {
    return name + ": does not decode: " + e.what();
  }
  return std::nullopt;
}

struct ManifestFiles {
  std::int32_t revision = 0;
  std::vector<manifest::FileEntry> entries;
};

std::string Shown(const std::string& path) { return Cp1251ToUtf8(ReplaceAll(path, "\\", "/")); }

// What is wrong with a line the manifest's reader took for a file, as the launcher would take it;
// nothing when it holds. The reader owns the fields; this, what they must hold.
std::optional<std::string> EntryFault(const manifest::FileLine& line) {
  // The caller must have seen that `entry` is set.
  const manifest::FileEntry& entry = *line.entry;
  if (LeavesGameFolder(entry.path)) {
    return "a path that leaves the game folder, which launchers pass over: " +
           Cp1251ToUtf8(line.text);
  }
  MD5Digest digest;
  if (!ReadHex(entry.digest, digest)) {
    return Shown(entry.path) + ": '" + Cp1251ToUtf8(entry.digest) +
           "' is not an MD5 (32 lower-case hexadecimal digits)";
  }
  // FileFault dereferences this size and casts it to unsigned, where -1 would become a huge
  // number.
  if (!entry.download_size || *entry.download_size < 0) {
    return Shown(entry.path) + ": its line has no size of its .bz2: " + Cp1251ToUtf8(line.text);
  }
  return std::nullopt;
}

// Where each file of the manifest is listed, by the local file it names.
using ListedIn = std::map<std::string, std::pair<std::string_view, std::string>>;

// A path a launcher would take twice, or as both critical and normal, or the launcher's own file
// as another file too: the line does not say which it is.
std::optional<std::string> ListedAgain(std::string_view section, const std::string& path,
                                       ListedIn& listed) {
  // emplace leaves an earlier entry as it is, and `first` tells whether this one went in, so on a
  // repeat `at` leads to the earlier listing.
  const auto [at, first] = listed.emplace(LocalFileKey(path), std::pair(section, path));
  if (first) return std::nullopt;
  const auto& [earlier_section, earlier_path] = at->second;
  const std::string here = "[" + std::string(section) + "]";
  const std::string there = "[" + std::string(earlier_section) + "]";
  const std::string both =
      Shown(path) + (earlier_path == path ? "" : " (as " + Shown(earlier_path) + ")");
  if (earlier_section == section) return both + ": listed twice in " + here;
  // The self section is read first, so in a pair of different sections it can only be the earlier
  // one.
  if (earlier_section == manifest::kSelfSection) {
    return both + ": the launcher's own file ([self]) is listed in " + here + " too";
  }
  return both + ": listed in both " + there + " and " + here;
}

ManifestFiles ReadManifest(const fs::path& tree, std::vector<std::string>& faults) {
  ManifestFiles files;
  // Declared before the reader and so destroyed after it: the temporary file outlives what reads
  // it.
  DecodedManifest decoded(tree / kManifest);
  ManifestReader reader(decoded.Name());
  const std::string revision = reader.ReadValue(manifest::kSettingsSection, manifest::kRevisionKey);
  const auto number = ParseInteger(revision);
  if (!number || *number < 1) faults.push_back(std::string(kManifest) + ": no revision");
  files.revision = number.value_or(0);
  // One map serves all three sections, which is how a path listed in two of them is found.
  ListedIn listed;
  for (const std::string_view section :
       {manifest::kSelfSection, manifest::kCriticalFilesSection, manifest::kNormalFilesSection}) {
    const std::string prefix = std::string(kManifest) + ": [" + std::string(section) + "] ";
    for (const manifest::FileLine& line : reader.ReadFiles(section)) {
      // A line gives at most one fault, and a line with a fault is not kept, so its .bz2 is not
      // looked for and ListedAgain does not remember a malformed one.
      if (!line.entry) {
        faults.push_back(prefix + "line names no file: " + Cp1251ToUtf8(line.text));
      } else if (auto fault = EntryFault(line)) {
        faults.push_back(prefix + *fault);
      } else if (auto again = ListedAgain(section, line.entry->path, listed)) {
        faults.push_back(std::string(kManifest) + ": " + *again);
      } else {
        files.entries.push_back(*line.entry);
      }
    }
  }
  return files;
}

}  // namespace

TreeCheckReport CheckTree(const fs::path& tree, const TreeCheckOptions& options) {
  TreeCheckReport report;
  ManifestFiles manifest;
  try {
    // Faults found before an exception stay in the report, as ReadManifest appends to it directly.
    manifest = ReadManifest(tree, report.faults);
  } catch (const std::exception& e) {
    report.faults.push_back(std::string(kManifest) + ": does not read: " + e.what());
    return report;
  }
  report.revision = manifest.revision;
  report.files = manifest.entries.size();
  if (options.keys && CheckSignatureOf(tree / kManifest, kManifest, manifest.revision,
                                       *options.keys, report.faults)) {
    ++report.signatures;
  }

  std::vector<CheckedFile> contents;
  std::vector<std::string> file_faults;
  std::mutex mutex;
  const unsigned threads = options.threads ? options.threads : platform::UsableCores();
  RunInParallel(manifest.entries.size(), threads, [&](std::size_t i) {
    std::uint64_t size = 0;
    const std::optional<std::string> fault = FileFault(tree, manifest.entries[i], size);
    // Decoding runs outside the lock, which covers just the two shared lists.
    const std::lock_guard lock(mutex);
    if (fault) file_faults.push_back(*fault);
    // A file with a fault is listed too, with an empty size instead of the 0 left in `size`.
    contents.push_back({.name = Cp1251ToUtf8(ReplaceAll(manifest.entries[i].path, "\\", "/")),
                        .md5 = manifest.entries[i].digest,
                        .size = fault ? std::nullopt : std::optional(size)});
  });
  // In one order, whichever thread finished first.
  std::sort(file_faults.begin(), file_faults.end());
  report.faults.insert(report.faults.end(), file_faults.begin(), file_faults.end());
  CheckChunkFolder(tree / "chunks", manifest.revision, contents, options.keys, threads, report);
  std::set<std::string> served;
  // Files with the same content share one digest, so the set can be smaller than the manifest.
  for (const manifest::FileEntry& entry : manifest.entries) served.insert(entry.digest);
  CheckHistory(tree / "chunks", manifest.revision, served, threads, report);
  return report;
}

}  // namespace tolvane::publish
