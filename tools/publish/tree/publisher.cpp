#include "publish/tree/publisher.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <set>

#include "bzip2/bzip2_join.h"
#include "manifest/manifest.h"
#include "platform/path.h"
#include "platform/process.h"
#include "publish/chunks/chunk_publish.h"
#include "publish/chunks/chunk_store.h"
#include "publish/patches/patch_publish.h"
#include "publish/signing/signed_file.h"
#include "publish/tree/build_cache.h"
#include "publish/tree/build_checks.h"
#include "publish/tree/build_progress.h"
#include "publish/tree/client_files.h"
#include "publish/tree/compress.h"
#include "publish/tree/download_estimate.h"
#include "publish/tree/published_revision.h"
#include "publish/tree/revision_file.h"
#include "publish/tree/revision_history.h"
#include "util/cp1251.h"
#include "util/file_io.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

// Whether a file is compressed in blocks on all `threads` rather than whole on one of them: when
// it has two pieces for every thread at least, so that its blocks keep every thread busy, and
// 4 MiB at least, below which it ends soon enough on one thread. Measured on 15 threads: 43 files
// of 6 MiB take 2.5 s in blocks one after another and 1.4 s side by side; a file of 64 MiB takes
// 0.39 s in blocks against 4.5 s on one thread, its .bz2 0.05 % larger.
bool CompressedInBlocks(std::uint64_t size, unsigned threads) {
  const std::uint64_t pieces_enough = std::uint64_t{2} * threads * bzip2::kOneBlockPiece;
  return size >= std::max<std::uint64_t>(4 << 20, pieces_enough);
}

// Compresses every file that needs it, reporting from the calling thread: the large files first,
// each on all the threads, then the others as many at a time, largest first, so that every thread
// is busy to the end and never more than the build's threads compress at once.
void CompressAll(const PublishOptions& options, const std::vector<ClientFile*>& jobs,
                 const ProgressCall& progress) {
  const unsigned threads = options.threads ? options.threads : platform::UsableCores();
  std::uint64_t total = 0;
  std::vector<ClientFile*> large;
  std::vector<ClientFile*> small;
  for (ClientFile* job : jobs) {
    total += job->stamp.size;
    (CompressedInBlocks(job->stamp.size, threads) ? large : small).push_back(job);
  }
  std::stable_sort(small.begin(), small.end(), [](const ClientFile* a, const ClientFile* b) {
    return a->stamp.size > b->stamp.size;
  });
  PhaseMeter meter(progress, BuildPhase::kCompressing, jobs.size(), total);
  const auto compress = [&](ClientFile& file, bool in_blocks) {
    const fs::path target = PublishedPath(options.out, file.path.served);
    const fs::path temporary = fs::path(target) += ".tmp";
    const std::string source = platform::ToPlatformName(file.source);
    try {
      fs::create_directories(target.parent_path());
      file.result = in_blocks
                        ? CompressFileInBlocks(source, platform::ToPlatformName(temporary), threads)
                        : CompressFile(source, platform::ToPlatformName(temporary));
      fs::rename(temporary, target);
    } catch (const std::exception& e) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw PublishError(file.relative + ": " + e.what());
    }
    meter.Add(1, file.stamp.size);
  };
  RunInParallel(
      large.size(), 1, [&](std::size_t i) { compress(*large[i], true); }, meter.Reporter());
  RunInParallel(
      small.size(), threads, [&](std::size_t i) { compress(*small[i], false); }, meter.Reporter());
  meter.Finish();
}

manifest::FileEntry FileEntryOf(const ClientFile& file) {
  return {.path = file.path.manifest,
          .digest = file.result.digest,
          .download_size = static_cast<std::int64_t>(file.result.compressed_size)};
}

std::string ManifestText(const PublishOptions& options, const std::vector<ClientFile>& files) {
  manifest::ManifestContent content{.revision = options.revision};
  for (const auto& [address, host] : options.hosts) content.hosts.push_back({address, host});
  for (const ClientFile& file : files) {
    if (file.self) {
      content.self = FileEntryOf(file);
    } else {
      (file.critical ? content.critical_files : content.normal_files).push_back(FileEntryOf(file));
    }
  }
  return manifest::ManifestText(content);
}

std::vector<RevisionFile> RevisionFiles(const std::vector<ClientFile>& files,
                                        const BuildCache& previous) {
  std::vector<RevisionFile> revision;
  revision.reserve(files.size());
  for (const ClientFile& file : files) {
    RevisionFile entry{.source = file.source,
                       .name = file.relative,
                       .size = file.stamp.size,
                       .md5 = file.result.digest,
                       .published_size = file.result.compressed_size,
                       .previous_md5 = std::nullopt};
    const auto found = previous.find(file.path.served);
    if (found != previous.end()) entry.previous_md5 = found->second.result.digest;
    revision.push_back(std::move(entry));
  }
  return revision;
}

// The manifest goes last and in one step: until then a server goes on serving the previous one.
// True when it replaced the signature of a signed tree by none. The manifest is kept for rollbacks
// first, its bytes counted in `delta`.
bool PutManifestInPlace(const PublishOptions& options, const std::vector<ClientFile>& files,
                        DeltaReport& delta) {
  const fs::path manifest_text = options.out / "files.lst";
  if (!ReplaceFileContent(platform::ToPlatformName(manifest_text), ManifestText(options, files))) {
    throw PublishError("cannot write " + platform::ToPlatformName(manifest_text));
  }
  const fs::path manifest = options.out / "files.lst.bz2";
  const fs::path temporary = fs::path(manifest) += ".tmp";
  bool unsigned_now = false;
  try {
    CompressFile(platform::ToPlatformName(manifest_text), platform::ToPlatformName(temporary));
    delta.history_bytes += KeepManifest(options.out, options.revision, temporary);
    unsigned_now = PutSignedInPlace(options, temporary, "files.lst.bz2", manifest);
  } catch (...) {
    // Neither is served; left behind they would only lie beside the previous manifest.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fs::remove(manifest_text, ignored);
    throw;
  }
  fs::remove(manifest_text);
  return unsigned_now;
}

// What the operator hears when a build without a key replaces a signed tree's manifest.
std::string SignatureRemoved(bool dry_run) {
  return std::string("files.lst.bz2.minisig ") + (dry_run ? "would be removed" : "removed") +
         ": this build is not signed (--sign signs it), and launchers that trust a key refuse the "
         "tree until a signed build";
}

// What the build reads before it writes: every check that could refuse the tree, and which files
// keep their .bz2.
struct Plan {
  PublishOptions options = {};  // with the revision to publish
  std::optional<std::int32_t> published = {};
  std::vector<ClientFile> files = {};
  BuildCache cache = {};
  Changes changes = {};
  std::vector<std::string> warnings = {};
};

Plan PlanBuild(const PublishOptions& options, const ProgressCall& progress) {
  Plan plan{.options = options};
  std::vector<std::string> faults;
  CheckOptions(options, faults);
  plan.files = CollectClientFiles(options, faults);
  RefuseFaults(faults);
  plan.published = PublishedRevision(options.out);
  plan.options.revision = RevisionToPublish(options.revision, plan.published);
  const bool same_revision = plan.published == plan.options.revision;
  plan.cache = LoadBuildCache(options.out);
  plan.changes = FindChanges(options.out, plan.files, plan.cache,
                             {.trust_stamps = !options.checksum,
                              .digest_every_file = same_revision,
                              .digest_same_sizes = options.dry_run,
                              .threads = options.threads,
                              .progress = progress});
  if (same_revision) {
    CheckSameRevision(plan.options.revision, plan.files, PublishedNormalFiles(options.out));
  }
  plan.warnings = UnmatchedPatterns(options, plan.files);
  std::error_code ignored;
  if (options.dry_run && !options.signing_key &&
      fs::exists(options.out / "files.lst.bz2.minisig", ignored)) {
    plan.warnings.push_back(SignatureRemoved(true));
  }
  return plan;
}

// The served paths whose .bz2 this build keeps as it is.
std::set<std::string> UnchangedFiles(const Plan& plan) {
  std::set<std::string> unchanged;
  for (const ClientFile& file : plan.files) unchanged.insert(file.path.served);
  for (const ClientFile* file : plan.changes.to_compress) unchanged.erase(file->path.served);
  return unchanged;
}

void SortLargestFirst(std::vector<FileChange>& changes) {
  std::sort(changes.begin(), changes.end(), [](const FileChange& a, const FileChange& b) {
    return a.size != b.size ? a.size > b.size : a.name < b.name;
  });
}

// What this build adds, changes and removes against what the last build listed.
void FindFileChanges(const Plan& plan, PublishReport& report) {
  std::set<std::string> listed;
  for (const ClientFile& file : plan.files) {
    listed.insert(file.path.served);
    const auto found = plan.cache.find(file.path.served);
    if (found == plan.cache.end()) {
      report.added.push_back({file.relative, file.stamp.size});
    } else if (found->second.result.digest != file.result.digest) {
      report.changed.push_back({file.relative, file.stamp.size});
    }
  }
  for (const auto& [served, remembered] : plan.cache) {
    if (!listed.contains(served)) report.removed.push_back({Cp1251ToUtf8(served), remembered.size});
  }
  for (auto* changes : {&report.added, &report.changed, &report.removed})
    SortLargestFirst(*changes);
}

PublishReport ReportOf(const Plan& plan, DeltaReport delta) {
  PublishReport report{.revision = plan.options.revision,
                       .same_revision = plan.published == plan.options.revision,
                       .files = plan.files.size(),
                       .compressed = plan.changes.to_compress.size(),
                       .compressed_bytes = 0,
                       .reused = plan.files.size() - plan.changes.to_compress.size(),
                       .compared = plan.changes.compared,
                       .warnings = plan.warnings,
                       .added = {},
                       .changed = {},
                       .removed = {},
                       .original_bytes = 0,
                       .published_bytes = 0,
                       .delta = std::move(delta),
                       .dry_run = plan.options.dry_run};
  for (const ClientFile& file : plan.files) {
    report.original_bytes += file.stamp.size;
    report.published_bytes += file.result.compressed_size;
  }
  for (const ClientFile* file : plan.changes.to_compress) {
    report.compressed_bytes += file->stamp.size;
  }
  FindFileChanges(plan, report);
  return report;
}

}  // namespace

PublishReport BuildTree(const PublishOptions& requested, const ProgressCall& progress) {
  Plan plan = PlanBuild(requested, progress);
  if (plan.options.dry_run) {
    DeltaReport planned;
    planned.previous_revision = plan.published;
    return ReportOf(plan, std::move(planned));
  }
  const PublishOptions& options = plan.options;
  fs::create_directories(options.out);
  DeltaReport delta;
  delta.history_bytes = KeepReplacedContents(options.out, UnchangedFiles(plan));
  CompressAll(options, plan.changes.to_compress, progress);

  delta.previous_revision = plan.published;
  const std::vector<RevisionFile> files = RevisionFiles(plan.files, plan.cache);
  ChunkStore store(ChunkFolder(options.out), options.revision, options.keep_revisions);
  const unsigned threads = options.threads ? options.threads : platform::UsableCores();
  const manifest::ChunkList list = PublishChunks(options, files, store, threads, delta, progress);
  const manifest::PatchList patches =
      PublishPatches(options, files, list, store, threads, delta, progress);
  EstimateDownloads(files, {.chunks = list, .patches = patches}, store, delta);

  PhaseMeter meter(progress, BuildPhase::kManifest, 0, 0);
  if (PutManifestInPlace(options, plan.files, delta)) {
    plan.warnings.push_back(SignatureRemoved(false));
  }
  SaveBuildCache(options.out, plan.files);

  // Files the new manifest no longer lists are removed last.
  std::set<std::string> listed;
  for (const ClientFile& file : plan.files) listed.insert(file.path.served);
  for (const auto& [served, remembered] : plan.cache) {
    std::error_code ignored;
    if (!listed.contains(served)) fs::remove(PublishedPath(options.out, served), ignored);
  }
  PruneChunkFolder(ChunkFolder(options.out), options.revision, options.keep_revisions);
  PruneHistory(options.out, options.revision, options.keep_revisions);
  meter.Finish();
  return ReportOf(plan, std::move(delta));
}

}  // namespace tolvane::publish
