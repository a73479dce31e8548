#include "publish/patches/patch_publish.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

#include "bzip2/bzip2_stream.h"
#include "delta_formats/chunking.h"
#include "delta_formats/file_patch.h"
#include "platform/path.h"
#include "publish/chunks/indexed_content.h"
#include "publish/patches/patch_maker.h"
#include "publish/signing/signed_file.h"
#include "publish/tree/build_progress.h"
#include "publish/tree/compress.h"
#include "util/hex.h"
#include "util/stream.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

// A changed large file with its earlier content's index, and what became of it.
struct PatchJob {
  const RevisionFile* file = nullptr;
  chunking::ChunkIndex earlier;
  chunking::ChunkIndex now;
  std::optional<manifest::PatchName> patch = std::nullopt;  // nothing: whole
  std::string unlisted = {};  // why it gets no line, when it gets none
  std::uint64_t added = 0;    // bytes the chunk folder grew by
};

std::string PathOf(const fs::path& path) { return platform::ToPlatformName(path); }

void RemoveQuietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

patching::PatchEnds EndsOf(const PatchJob& job) {
  return {.old_size = job.earlier.file_size,
          .old_md5 = job.earlier.md5,
          .new_size = job.now.file_size,
          .new_md5 = job.now.md5};
}

// Writes the patch's bytes compressed to `compressed`; false when it leaves too much new for a
// patch to pay, compared with the file's .bz2. Throws PublishError when the earlier content does
// not read back, and what the files' streams and the compression throw.
bool WriteCompressed(const fs::path& folder, PatchJob& job, const fs::path& compressed) {
  const RevisionFile& file = *job.file;
  IndexedContent earlier(folder, job.earlier);
  TFileStream now(PathOf(file.source), TFileStream::Access::kRead);
  const ReadContent read_now = [&now](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    now.SetPosition(static_cast<std::int64_t>(offset));
    now.ReadBuffer(out, static_cast<std::int32_t>(size));
  };
  const std::vector<PlacedPiece> pieces = MatchPieces(
      {.earlier = job.earlier,
       .read_earlier = [&earlier](std::uint64_t offset, std::uint8_t* out,
                                  std::size_t size) { earlier.Read(offset, out, size); },
       .now = job.now,
       .read_now = read_now});
  if (2 * NewBytes(pieces) > file.size) return false;
  const fs::path raw = fs::path(compressed) += ".raw.tmp";
  try {
    {
      TFileStream out(PathOf(raw), TFileStream::Access::kCreate);
      WritePatch(out, EndsOf(job), pieces, read_now);
    }
    const Compressed written = CompressFile(PathOf(raw), PathOf(compressed));
    RemoveQuietly(raw);
    return 2 * written.compressed_size <= file.published_size;
  } catch (...) {
    RemoveQuietly(raw);
    throw;
  }
}

// A range of the new content that the patch copies from the earlier one.
struct CopiedRange {
  std::uint64_t offset = 0;
  std::uint64_t old_offset = 0;
  std::uint64_t length = 0;
};

// Compares `length` bytes of the file at `offset` with what `read` gives; false at the first that
// differs.
bool SameAsFile(TFileStream& file, std::uint64_t offset, std::uint64_t length,
                const ReadContent& read) {
  std::vector<std::uint8_t> ours(std::min<std::uint64_t>(length, 1 << 20));
  std::vector<std::uint8_t> theirs(ours.size());
  for (std::uint64_t done = 0; done < length;) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(ours.size(), length - done));
    file.SetPosition(static_cast<std::int64_t>(offset + done));
    file.ReadBuffer(ours.data(), static_cast<std::int32_t>(count));
    read(done, theirs.data(), count);
    if (std::memcmp(ours.data(), theirs.data(), count) != 0) return false;
    done += count;
  }
  return true;
}

// Reads the published patch back: its ends must be the two contents' and its new bytes the
// file's; its copies are given to be checked against the earlier content.
std::vector<CopiedRange> CheckNewBytes(const PatchJob& job, const fs::path& patch) {
  TFileStream in(PathOf(patch), TFileStream::Access::kRead);
  TBZDecompressionStream decoded(in);
  patching::PatchReader reader(decoded);
  const patching::PatchEnds& ends = reader.Ends();
  if (ends.old_size != job.earlier.file_size || ends.old_md5 != job.earlier.md5 ||
      ends.new_size != job.file->size || DigestToHex(ends.new_md5) != job.file->md5) {
    throw PublishError("it names other contents");
  }
  TFileStream now(PathOf(job.file->source), TFileStream::Access::kRead);
  std::vector<CopiedRange> copies;
  std::uint64_t at = 0;
  while (const auto piece = reader.Next()) {
    if (piece->old_offset) {
      copies.push_back({at, *piece->old_offset, piece->length});
    } else if (!SameAsFile(now, at, piece->length,
                           [&reader](std::uint64_t, std::uint8_t* out, std::size_t size) {
                             reader.ReadNew(out, size);
                           })) {
      throw PublishError("its new bytes at byte " + std::to_string(at) + " are not the file's");
    }
    at += piece->length;
  }
  return copies;
}

// The copies, in groups of about this many bytes, are checked on the threads at once; each group
// decodes the earlier frames it reads.
constexpr std::uint64_t kCopiesChecked = 16 << 20;

void CheckCopies(const fs::path& folder, const PatchJob& job,
                 const std::vector<CopiedRange>& copies, unsigned threads) {
  std::vector<std::pair<std::size_t, std::size_t>> groups;  // first copy, count
  std::uint64_t in_group = kCopiesChecked;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (in_group >= kCopiesChecked) groups.emplace_back(i, 0), in_group = 0;
    ++groups.back().second;
    in_group += copies[i].length;
  }
  RunInParallel(groups.size(), threads, [&](std::size_t g) {
    IndexedContent earlier(folder, job.earlier);
    TFileStream now(PathOf(job.file->source), TFileStream::Access::kRead);
    for (std::size_t i = groups[g].first; i < groups[g].first + groups[g].second; ++i) {
      const CopiedRange& copy = copies[i];
      const auto from_earlier = [&](std::uint64_t done, std::uint8_t* out, std::size_t size) {
        earlier.Read(copy.old_offset + done, out, size);
      };
      if (!SameAsFile(now, copy.offset, copy.length, from_earlier)) {
        throw PublishError("what it copies to byte " + std::to_string(copy.offset) +
                           " is not the file's");
      }
    }
  });
}

// Reads the published patch back against the file and the earlier content: it must make the file.
void VerifyPatch(const fs::path& folder, const PatchJob& job, const fs::path& patch,
                 unsigned threads) {
  try {
    CheckCopies(folder, job, CheckNewBytes(job, patch), threads);
  } catch (const std::exception& error) {
    throw PublishError(job.file->name + ": its published patch does not make it: " + error.what());
  }
}

void MakePatch(const fs::path& folder, PatchJob& job, unsigned threads) {
  const fs::path compressed =
      folder / ("patch-" + *job.file->previous_md5 + "-" + job.file->md5 + ".tmp");
  try {
    if (!WriteCompressed(folder, job, compressed)) {
      RemoveQuietly(compressed);
      return;
    }
  } catch (const PublishError& error) {
    // The earlier content does not read back (a pack gone or damaged): its players go by the
    // chunks of the new index.
    RemoveQuietly(compressed);
    job.unlisted = job.file->name + ": no patch from its earlier content: " + error.what();
    return;
  } catch (const std::exception& error) {
    RemoveQuietly(compressed);
    throw PublishError(job.file->name + ": its patch could not be written: " + error.what());
  }
  const std::optional<chunking::ChunkHash> hash = chunking::HashFile(PathOf(compressed));
  if (!hash) {
    RemoveQuietly(compressed);
    throw PublishError("cannot read " + PathOf(compressed));
  }
  const fs::path patch = folder / patching::PatchFileName(*hash);
  std::error_code error;
  const bool was_there = fs::exists(patch, error) && !error;
  const std::uintmax_t size = fs::file_size(compressed, error);
  fs::rename(compressed, patch, error);
  if (error) {
    RemoveQuietly(compressed);
    throw PublishError("cannot write " + PathOf(patch) + ": " + error.message());
  }
  VerifyPatch(folder, job, patch, threads);
  job.patch = manifest::PatchName{
      .hash = *hash, .size = static_cast<std::int64_t>(size), .new_size = job.file->size};
  job.added = was_there ? 0 : size;
}

// The changed large files whose earlier content has an index and whose new content has one; one
// job for files of the same earlier and new content.
std::vector<PatchJob> JobsOf(const std::vector<RevisionFile>& files,
                             const manifest::ChunkList& list, const ChunkStore& store) {
  std::vector<PatchJob> jobs;
  std::set<std::pair<std::string, std::string>> contents;
  for (const RevisionFile& file : files) {
    if (!file.previous_md5 || *file.previous_md5 == file.md5) continue;
    if (!contents.emplace(*file.previous_md5, file.md5).second) continue;
    const auto name = list.indexes.find(file.md5);
    if (name == list.indexes.end()) continue;
    auto earlier = store.IndexOf(*file.previous_md5);
    auto now = store.ReadIndex(name->second);
    if (!earlier || !now) continue;
    jobs.push_back({.file = &file, .earlier = std::move(*earlier), .now = std::move(*now)});
  }
  return jobs;
}

}  // namespace

manifest::PatchList PublishPatches(const PublishOptions& options,
                                   const std::vector<RevisionFile>& files,
                                   const manifest::ChunkList& list, const ChunkStore& store,
                                   unsigned threads, DeltaReport& report,
                                   const ProgressCall& progress) {
  std::vector<PatchJob> jobs = JobsOf(files, list, store);
  const fs::path& folder = store.Folder();
  std::uint64_t bytes = 0;
  for (const PatchJob& job : jobs) bytes += job.file->size;
  PhaseMeter meter(progress, BuildPhase::kPatches, jobs.size(), bytes);
  // The threads left over check each patch: a single large file uses them all.
  const auto per_patch = static_cast<unsigned>(
      std::max<std::size_t>(1, threads / std::max<std::size_t>(1, jobs.size())));
  RunInParallel(
      jobs.size(), threads,
      [&](std::size_t i) {
        MakePatch(folder, jobs[i], per_patch);
        meter.Add(1, jobs[i].file->size);
      },
      meter.Reporter());
  manifest::PatchList patches;
  patches.revision = options.revision;
  for (const PatchJob& job : jobs) {
    if (!job.unlisted.empty()) {
      report.notes.push_back(job.unlisted);
      continue;
    }
    patches.patches.emplace(std::pair(*job.file->previous_md5, job.file->md5), job.patch);
    report.new_patch_bytes += job.added;
    if (job.patch) ++report.patches;
  }
  report.patch_list_bytes =
      WriteSignedList(options, folder, manifest::PatchListFileName(options.revision),
                      manifest::WritePatchList(patches));
  meter.Finish();
  return patches;
}

}  // namespace tolvane::publish
