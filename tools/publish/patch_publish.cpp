/*
 * Turns pairs of earlier and new file contents into compressed patches in the chunk folder, then
 * writes a signed list of them. JobsOf picks the pairs, MakePatch works one pair through matching,
 * compression, renaming and verification, and PublishPatches collects the outcomes once the
 * parallel work is done. Each job carries its own result: a patch, no patch because the whole file
 * serves better, or a note that keeps it off the list. A job's patch is set only after the renamed
 * file has been read back and found to make the new content.
 */
#include "publish/patch_publish.h"

#include <set>
#include <system_error>
#include <utility>

#include "codec/bzip2_stream.h"
#include "codec/chunking.h"
#include "codec/file_patch.h"
#include "platform/path.h"
#include "publish/compress.h"
#include "publish/indexed_content.h"
#include "publish/patch_maker.h"
#include "publish/signed_list.h"
#include "publish/work_pool.h"
#include "util/hex.h"
#include "util/stream.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

// A changed large file with its earlier content's index, and what became of it.
struct PatchJob {
  // Points into the caller's file list, which must outlive the job and must not be resized
  // meanwhile.
  const RevisionFile* file = nullptr;
  chunking::ChunkIndex earlier;
  chunking::ChunkIndex now;
  // Empty while `unlisted` is empty too still gives the pair a line in the list, one without a
  // patch.
  std::optional<manifest::PatchName> patch = std::nullopt;  // nothing: whole
  std::string unlisted = {};  // why it gets no line, when it gets none
  std::uint64_t added = 0;    // bytes the chunk folder grew by
};

std::string PathOf(const fs::path& path) { return platform::ToPlatformName(path); }

// Uses the overload that reports through an error code, so cleanup inside a catch block cannot
// replace the error being handled.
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
// patch to pay, compared with the file's .bz2.
bool WriteCompressed(const fs::path& folder, PatchJob& job, const fs::path& compressed) {
  const RevisionFile& file = *job.file;
  IndexedContent earlier(folder, job.earlier);
  TFileStream now(PathOf(file.source), TFileStream::Access::kRead);
  // Every read seeks first, because matching also reads backwards from a copy's start. The stream
  // has one position, so these reads must stay on one thread.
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
  // Decided before anything is written: of 1000 bytes, 500 new ones still go on to compression,
  // 501 do not.
  if (2 * NewBytes(pieces) > file.size) return false;
  const fs::path raw = fs::path(compressed) += ".raw.tmp";
  try {
    {
      // The inner scope closes the raw file before CompressFile opens it by name.
      TFileStream out(PathOf(raw), TFileStream::Access::kCreate);
      WritePatch(out, EndsOf(job), pieces, read_now);
    }
    const Compressed written = CompressFile(PathOf(raw), PathOf(compressed));
    RemoveQuietly(raw);
    // With a published size of 1000, a patch of 500 is kept and one of 501 is not. On false the
    // compressed file is still on disk, and the caller removes it.
    return 2 * written.compressed_size <= file.published_size;
  } catch (...) {
    RemoveQuietly(raw);
    throw;
  }
}

// Applies the published patch to the earlier content: it must make the file.
void VerifyPatch(const fs::path& folder, const PatchJob& job, const fs::path& patch) {
  const std::string fault = job.file->name + ": its published patch does not make it: ";
  IndexedContent earlier(folder, job.earlier);
  MD5Context md5;
  MD5Init(md5);
  std::uint64_t made = 0;
  patching::PatchEnds ends;
  try {
    TFileStream in(PathOf(patch), TFileStream::Access::kRead);
    TBZDecompressionStream decoded(in);
    // The output is hashed and counted piece by piece as it is made, so the whole file is never
    // gathered here.
    ends = patching::ApplyPatch(
        decoded,
        [&earlier](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
          earlier.Read(offset, out, size);
        },
        [&](const std::uint8_t* data, std::size_t size) {
          MD5Update(md5, data, static_cast<std::uint32_t>(size));
          made += size;
        });
  } catch (const std::exception& error) {
    throw PublishError(fault + error.what());
  }
  MD5Digest digest;
  MD5Final(digest, md5);
  if (ends.old_md5 != job.earlier.md5 || made != job.file->size ||
      DigestToHex(digest) != job.file->md5) {
    throw PublishError(fault + "it makes other bytes");
  }
}

void MakePatch(const fs::path& folder, PatchJob& job) {
  // JobsOf yields one job per pair of contents, so jobs running at once never share this temporary
  // name. It also guarantees that `previous_md5` is set.
  const fs::path compressed =
      folder / ("patch-" + *job.file->previous_md5 + "-" + job.file->md5 + ".tmp");
  try {
    if (!WriteCompressed(folder, job, compressed)) {
      RemoveQuietly(compressed);
      return;
    }
  } catch (const std::exception& error) {
    // An earlier pack gone or damaged: its players go by the chunks of the new index.
    RemoveQuietly(compressed);
    job.unlisted = job.file->name + ": no patch from its earlier content: " + error.what();
    return;
  }
  // The final name comes from the compressed bytes, so identical patches land on the same name.
  const std::optional<chunking::ChunkHash> hash = chunking::HashFile(PathOf(compressed));
  if (!hash) {
    RemoveQuietly(compressed);
    throw PublishError("cannot read " + PathOf(compressed));
  }
  const fs::path patch = folder / patching::PatchFileName(*hash);
  std::error_code error;
  // Must be asked before the rename, after which the name exists either way.
  const bool was_there = fs::exists(patch, error) && !error;
  const std::uintmax_t size = fs::file_size(compressed, error);
  fs::rename(compressed, patch, error);
  if (error) {
    RemoveQuietly(compressed);
    throw PublishError("cannot write " + PathOf(patch) + ": " + error.message());
  }
  VerifyPatch(folder, job, patch);
  job.patch = manifest::PatchName{
      .hash = *hash, .size = static_cast<std::int64_t>(size), .new_size = job.file->size};
  // Replacing a patch of the same name counts as no growth of the folder.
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
    // The pair is recorded before the index lookups, so a repeated pair is skipped even when its
    // first file got no job.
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
                                   unsigned threads, DeltaReport& report) {
  std::vector<PatchJob> jobs = JobsOf(files, list, store);
  const fs::path& folder = store.Folder();
  // Each call changes only its own element and the vector keeps its size, so the jobs need no
  // lock.
  RunInParallel(jobs.size(), threads, [&](std::size_t i) { MakePatch(folder, jobs[i]); });
  manifest::PatchList patches;
  patches.revision = options.revision;
  for (const PatchJob& job : jobs) {
    if (!job.unlisted.empty()) {
      report.notes.push_back(job.unlisted);
      continue;
    }
    // The pairs are unique across jobs, so emplace never drops an entry.
    patches.patches.emplace(std::pair(*job.file->previous_md5, job.file->md5), job.patch);
    report.new_patch_bytes += job.added;
    if (job.patch) ++report.patches;
  }
  report.patch_list_bytes =
      WriteSignedList(options, folder, manifest::PatchListFileName(options.revision),
                      manifest::WritePatchList(patches));
  return patches;
}

}  // namespace tolvane::publish
