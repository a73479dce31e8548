#include "publish/release/tree_check.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

#include "bzip2/bzip2_stream.h"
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
  explicit DecodedManifest(const fs::path& compressed)
      : path_(fs::temp_directory_path() /
              ("tolvane-verify-" + std::to_string(std::random_device{}()) + ".lst")) {
    TFileStream source(platform::ToPlatformName(compressed), TFileStream::Access::kRead);
    TBZDecompressionStream decoded(source);
    TFileStream out(platform::ToPlatformName(path_), TFileStream::Access::kCreate);
    char buffer[65536];
    for (std::int32_t n; (n = decoded.Read(buffer, sizeof buffer)) > 0;) out.WriteBuffer(buffer, n);
  }
  ~DecodedManifest() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  DecodedManifest(const DecodedManifest&) = delete;
  DecodedManifest& operator=(const DecodedManifest&) = delete;
  std::string Name() const { return platform::ToPlatformName(path_); }

 private:
  fs::path path_;
};

// The fault of one file's .bz2, or nothing.
std::optional<std::string> FileFault(const fs::path& tree, const manifest::FileEntry& entry,
                                     std::uint64_t& size) {
  const std::string served = ReplaceAll(entry.path, "\\", "/");
  const std::string name = Cp1251ToUtf8(served) + ".bz2";
  const fs::path file = PublishedPath(tree, served);
  std::error_code error;
  const std::uintmax_t bytes = fs::file_size(file, error);
  if (error) return name + ": missing (" + error.message() + ")";
  if (!entry.download_size || static_cast<std::uintmax_t>(*entry.download_size) != bytes) {
    return name + ": " + std::to_string(bytes) + " bytes, the manifest says " +
           (entry.download_size ? std::to_string(*entry.download_size) : "no size");
  }
  try {
    const Decoded decoded = DecodeFile(platform::ToPlatformName(file));
    if (decoded.digest != entry.digest) {
      return name + ": decodes to MD5 " + decoded.digest + ", the manifest says " + entry.digest;
    }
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

ManifestFiles ReadManifest(const fs::path& tree, std::vector<std::string>& faults) {
  ManifestFiles files;
  DecodedManifest decoded(tree / kManifest);
  ManifestReader reader(decoded.Name());
  const std::string revision = reader.ReadValue(manifest::kSettingsSection, manifest::kRevisionKey);
  const auto number = ParseInteger(revision);
  if (!number || *number < 1) faults.push_back(std::string(kManifest) + ": no revision");
  files.revision = number.value_or(0);
  for (const std::string_view section :
       {manifest::kSelfSection, manifest::kCriticalFilesSection, manifest::kNormalFilesSection}) {
    for (const manifest::FileLine& line : reader.ReadFiles(section)) {
      if (line.entry) {
        files.entries.push_back(*line.entry);
      } else {
        faults.push_back(std::string(kManifest) + ": [" + std::string(section) +
                         "] line names no file: " + Cp1251ToUtf8(line.text));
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
    const std::lock_guard lock(mutex);
    if (fault) file_faults.push_back(*fault);
    contents.push_back({.name = Cp1251ToUtf8(ReplaceAll(manifest.entries[i].path, "\\", "/")),
                        .md5 = manifest.entries[i].digest,
                        .size = fault ? std::nullopt : std::optional(size)});
  });
  // In one order, whichever thread finished first.
  std::sort(file_faults.begin(), file_faults.end());
  report.faults.insert(report.faults.end(), file_faults.begin(), file_faults.end());
  CheckChunkFolder(tree / "chunks", manifest.revision, contents, options.keys, threads, report);
  std::set<std::string> served;
  for (const manifest::FileEntry& entry : manifest.entries) served.insert(entry.digest);
  CheckHistory(tree / "chunks", manifest.revision, served, threads, report);
  return report;
}

}  // namespace tolvane::publish
