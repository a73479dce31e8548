/*
 * Decides which client files can keep the .bz2 already in the tree, with the help of a text cache
 * kept in the output folder. LoadBuildCache reads what the last build left, and FindChanges holds
 * it against the files as they are now: first the .bz2 in the tree, then the stamp, then the size,
 * and last the digest, which costs a read. The files left over go back to the caller for
 * compression. SaveBuildCache writes each file's `result` and stamp, so it belongs after
 * compression has filled the results in.
 */
#include "publish/tree/build_cache.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/path.h"
#include "publish/tree/build_progress.h"
#include "publish/tree/manifest_path.h"
#include "publish/tree/publisher.h"
#include "util/file_io.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

constexpr const char* kCacheFile = ".tolvane-publish.state";
// The first line of a cache with stamps; a cache without it (of an earlier publisher) remembers
// sizes and times alone, which no file is taken unchanged by.
constexpr const char* kStampedCache = "tolvane-publish cache 2";

// An entry is the served path, a tab, then nine fields parted by spaces. Reading stops at the
// first entry that does not parse; those before it are kept.
void ReadStamped(std::istream& in, BuildCache& cache) {
  std::string served;
  CachedFile file;
  platform::FileStamp stamp;
  int trusted = 0;
  while (std::getline(in, served, '\t') && in >> file.result.digest >> file.result.original_size >>
                                               file.result.compressed_size >> stamp.size >>
                                               stamp.modified >> stamp.changed >> stamp.volume >>
                                               stamp.file >> trusted) {
    // `>>` leaves the line's end unread, and the next getline, which stops at a tab, would take it
    // into the served path.
    in.ignore(1);
    file.size = stamp.size;
    // An entry without a stamp never equals a file's stamp in FindChanges, so its file is read if
    // the size still matches.
    file.stamp = trusted == 1 ? std::optional(stamp) : std::nullopt;
    cache[served] = file;
  }
}

void ReadUnstamped(std::istream& in, BuildCache& cache) {
  std::string served;
  CachedFile file;
  std::int64_t modified = 0;
  // Here the size and time come before the digest. The time is read just to step over it, and
  // `stamp` stays empty.
  while (std::getline(in, served, '\t') && in >> file.size >> modified >> file.result.digest >>
                                               file.result.original_size >>
                                               file.result.compressed_size) {
    in.ignore(1);
    cache[served] = file;
  }
}

// The digests of `files`, read on every core: the build's reading phase.
void ReadDigests(const std::vector<ClientFile*>& files, const ChangeSearch& search) {
  std::uint64_t bytes = 0;
  for (const ClientFile* file : files) bytes += file->stamp.size;
  PhaseMeter meter(search.progress, BuildPhase::kReading, files.size(), bytes);
  RunInParallel(
      files.size(), search.threads,
      [&](std::size_t i) {
        ClientFile& file = *files[i];
        try {
          // Fills in the digest alone; the two sizes come from the cached result or from
          // compression.
          file.result.digest = ContentDigest(platform::ToPlatformName(file.source));
        } catch (const std::exception& e) {
          // Names the file by its path in the client folder, as the exception from the digest
          // names the platform path or none.
          throw PublishError(file.relative + ": " + e.what());
        }
        meter.Add(1, file.stamp.size);
      },
      meter.Reporter());
  meter.Finish();
}

// The file's entry when the tree still holds the .bz2 it remembers.
const CachedFile* Kept(const fs::path& out, const BuildCache& cache, const ClientFile& file) {
  const auto found = cache.find(file.path.served);
  if (found == cache.end()) return nullptr;
  std::error_code missing;
  // With an error code, a .bz2 that is gone is an answer and not an exception.
  const std::uintmax_t size = fs::file_size(PublishedPath(out, file.path.served), missing);
  // The size alone is compared; the .bz2 is not opened.
  return !missing && size == found->second.result.compressed_size ? &found->second : nullptr;
}

}  // namespace

BuildCache LoadBuildCache(const fs::path& out) {
  BuildCache cache;
  std::ifstream in(out / kCacheFile, std::ios::binary);
  std::string first;
  // No cache, or an empty one, is no error: without entries nothing can be kept, and the build
  // compresses all files.
  if (!std::getline(in, first)) return cache;
  if (first == kStampedCache) {
    ReadStamped(in, cache);
  } else {
    // Without the heading the first line is already an entry, so reading starts over.
    in.seekg(0);
    ReadUnstamped(in, cache);
  }
  return cache;
}

void SaveBuildCache(const fs::path& out, const std::vector<ClientFile>& files) {
  std::ostringstream text;
  text << kStampedCache << '\n';
  for (const ClientFile& file : files) {
    const platform::FileStamp& stamp = file.stamp;
    // The order of the fields must stay that of ReadStamped. The last one is 0 for a file that
    // changed too shortly before its stamp was read.
    text << file.path.served << '\t' << file.result.digest << ' ' << file.result.original_size
         << ' ' << file.result.compressed_size << ' ' << stamp.size << ' ' << stamp.modified << ' '
         << stamp.changed << ' ' << stamp.volume << ' ' << stamp.file << ' '
         << (file.settled ? 1 : 0) << '\n';
  }
  const std::string path = platform::ToPlatformName(out / kCacheFile);
  if (!ReplaceFileContent(path, text.str())) throw PublishError("cannot write " + path);
}

Changes FindChanges(const fs::path& out, std::vector<ClientFile>& files, const BuildCache& cache,
                    const ChangeSearch& search) {
  Changes changes;
  std::vector<std::pair<ClientFile*, const CachedFile*>> to_read;
  for (ClientFile& file : files) {
    const CachedFile* cached = Kept(out, cache, file);
    // Unlike `cached`, this entry is found even when its .bz2 is not in the tree.
    const auto remembered = cache.find(file.path.served);
    const bool same_size = search.digest_same_sizes && remembered != cache.end() &&
                           remembered->second.size == file.stamp.size;
    if (cached && search.trust_stamps && cached->stamp == file.stamp) {
      file.result = cached->result;
    } else if ((cached && cached->size == file.stamp.size) || search.digest_every_file ||
               same_size) {
      to_read.emplace_back(&file, cached);
    } else {
      // A remembered size of 500 against 700 now proves a change without a read. The pointer leads
      // into `files`, which must not grow or be reordered while the Changes are in use.
      changes.to_compress.push_back(&file);
    }
  }
  std::vector<ClientFile*> read;
  for (const auto& [file, cached] : to_read) read.push_back(file);
  ReadDigests(read, search);
  changes.compared = read.size();
  for (const auto& [file, cached] : to_read) {
    // `cached` may be null and the sizes may differ here, as digest_every_file and
    // digest_same_sizes send such files to be read too.
    if (cached && cached->size == file->stamp.size &&
        cached->result.digest == file->result.digest) {
      // Brings the sizes along with the digest. The file keeps its new stamp, so once that is
      // saved, a file merely touched need not be read again.
      file->result = cached->result;
    } else {
      changes.to_compress.push_back(file);
    }
  }
  return changes;
}

}  // namespace tolvane::publish
