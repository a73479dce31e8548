#include "publish/tree/publisher.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "manifest/manifest.h"
#include "platform/path.h"
#include "platform/process.h"
#include "publish/chunks/chunk_publish.h"
#include "publish/chunks/chunk_store.h"
#include "publish/patches/patch_publish.h"
#include "publish/signing/signed_file.h"
#include "publish/tree/compress.h"
#include "publish/tree/download_estimate.h"
#include "publish/tree/glob.h"
#include "publish/tree/manifest_path.h"
#include "publish/tree/published_revision.h"
#include "publish/tree/revision_file.h"
#include "util/file_io.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

constexpr const char* kStateFile = ".tolvane-publish.state";
constexpr std::uint64_t kLargestFile = (std::uint64_t{1} << 31) - 1;

struct Entry {
  fs::path source;       // the file in the client's folder
  std::string relative;  // UTF-8, "/" between folders
  ManifestPath path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool critical = false;
  bool self = false;
  Compressed result;
  bool reused = false;
};

// What the last build published, so unchanged files keep their .bz2.
struct Remembered {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  Compressed result;
};
using State = std::map<std::string, Remembered>;  // by served path

State LoadState(const fs::path& out) {
  State state;
  std::ifstream in(out / kStateFile, std::ios::binary);
  std::string served;
  Remembered remembered;
  while (std::getline(in, served, '\t') &&
         in >> remembered.size >> remembered.modified >> remembered.result.digest >>
             remembered.result.original_size >> remembered.result.compressed_size) {
    in.ignore(1);
    state[served] = remembered;
  }
  return state;
}

void SaveState(const fs::path& out, const std::vector<Entry>& entries) {
  std::ostringstream text;
  for (const Entry& entry : entries) {
    text << entry.path.served << '\t' << entry.size << ' ' << entry.modified << ' '
         << entry.result.digest << ' ' << entry.result.original_size << ' '
         << entry.result.compressed_size << '\n';
  }
  if (!ReplaceFileContent(platform::ToPlatformName(out / kStateFile), text.str())) {
    throw PublishError("cannot write " + platform::ToPlatformName(out / kStateFile));
  }
}

fs::path Published(const fs::path& out, const std::string& served) {
  return out / platform::FromPlatformName(served + ".bz2");
}

std::vector<Entry> CollectFiles(const PublishOptions& options) {
  std::vector<Entry> entries;
  const fs::path out = fs::weakly_canonical(options.out);
  for (auto it = fs::recursive_directory_iterator(options.client);
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && fs::weakly_canonical(it->path()) == out) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    Entry entry;
    entry.source = it->path();
    const std::u8string relative = fs::relative(it->path(), options.client).generic_u8string();
    entry.relative.assign(relative.begin(), relative.end());
    std::string reason;
    const auto path = ToManifestPath(entry.relative, reason);
    if (!path) throw PublishError(entry.relative + ": " + reason);
    entry.path = *path;
    entry.size = it->file_size();
    if (entry.size > kLargestFile) {
      throw PublishError(entry.relative + ": 2 GiB or larger; the launcher's sizes are 32-bit");
    }
    entry.modified = it->last_write_time().time_since_epoch().count();
    entry.self = !options.self.empty() && entry.relative == options.self;
    entry.critical =
        std::any_of(options.critical.begin(), options.critical.end(),
                    [&](const std::string& p) { return GlobMatch(p, entry.relative); });
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.path.manifest < b.path.manifest; });
  return entries;
}

// Compresses every entry that needs it, `threads` at a time, reporting from the calling thread.
void CompressAll(const PublishOptions& options, std::vector<Entry*>& jobs,
                 const std::function<void(const PublishProgress&)>& progress, std::size_t total) {
  std::atomic<std::size_t> done{0};
  std::atomic<std::uint64_t> bytes{0};
  PublishProgress shown{total - jobs.size(), total, 0, 0};
  for (const Entry* job : jobs) shown.bytes_total += job->size;
  const auto compress = [&](std::size_t i) {
    Entry& entry = *jobs[i];
    const fs::path target = Published(options.out, entry.path.served);
    const fs::path temporary = fs::path(target) += ".tmp";
    try {
      fs::create_directories(target.parent_path());
      entry.result =
          CompressFile(platform::ToPlatformName(entry.source), platform::ToPlatformName(temporary));
      fs::rename(temporary, target);
    } catch (const std::exception& e) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw PublishError(entry.relative + ": " + e.what());
    }
    bytes += entry.size;
    ++done;
  };
  const auto report = [&] {
    shown.files_done = total - jobs.size() + done;
    shown.bytes_done = bytes;
    progress(shown);
  };
  RunInParallel(jobs.size(), options.threads, compress,
                progress ? std::function<void()>(report) : std::function<void()>());
  shown.files_done = total;
  shown.bytes_done = shown.bytes_total;
  if (progress) progress(shown);
}

manifest::FileEntry FileEntryOf(const Entry& entry) {
  return {.path = entry.path.manifest,
          .digest = entry.result.digest,
          .download_size = static_cast<std::int64_t>(entry.result.compressed_size)};
}

std::string ManifestText(const PublishOptions& options, const std::vector<Entry>& entries) {
  manifest::ManifestContent content{.revision = options.revision};
  for (const auto& [address, host] : options.hosts) content.hosts.push_back({address, host});
  for (const Entry& entry : entries) {
    if (entry.self) {
      content.self = FileEntryOf(entry);
    } else {
      (entry.critical ? content.critical_files : content.normal_files)
          .push_back(FileEntryOf(entry));
    }
  }
  return manifest::ManifestText(content);
}

void CheckOptions(const PublishOptions& options) {
  if (!fs::is_directory(options.client)) {
    throw PublishError(platform::ToPlatformName(options.client) + ": not a folder");
  }
  const fs::path client = fs::weakly_canonical(options.client);
  const fs::path out = fs::weakly_canonical(options.out);
  if (client == out) throw PublishError("the output folder may not be the client folder");
  if (!options.self.empty() && !fs::is_regular_file(options.client / options.self)) {
    throw PublishError(options.self + ": the updater's file is not in the client folder");
  }
  if (options.self.find('/') != std::string::npos) {
    throw PublishError(options.self + ": the updater must lie in the client folder itself");
  }
  for (const auto& [address, host] : options.hosts) {
    const std::string line = address + host;
    if (address.empty() || host.empty() || line.find_first_of("|\r\n\t ") != std::string::npos) {
      throw PublishError("hosts entry \"" + address + " " + host + "\": blank or unusable");
    }
  }
}

std::vector<RevisionFile> RevisionFiles(const std::vector<Entry>& entries, const State& previous) {
  std::vector<RevisionFile> files;
  files.reserve(entries.size());
  for (const Entry& entry : entries) {
    RevisionFile file{.source = entry.source,
                      .name = entry.relative,
                      .size = entry.size,
                      .md5 = entry.result.digest,
                      .published_size = entry.result.compressed_size,
                      .previous_md5 = std::nullopt};
    const auto found = previous.find(entry.path.served);
    if (found != previous.end()) file.previous_md5 = found->second.result.digest;
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace

PublishReport BuildTree(const PublishOptions& options,
                        const std::function<void(const PublishProgress&)>& progress) {
  CheckOptions(options);
  fs::create_directories(options.out);
  std::vector<Entry> entries = CollectFiles(options);
  const State previous = LoadState(options.out);

  std::vector<Entry*> jobs;
  for (Entry& entry : entries) {
    const auto found = previous.find(entry.path.served);
    std::error_code missing;
    if (found != previous.end() && found->second.size == entry.size &&
        found->second.modified == entry.modified &&
        fs::file_size(Published(options.out, entry.path.served), missing) ==
            found->second.result.compressed_size &&
        !missing) {
      entry.result = found->second.result;
      entry.reused = true;
    } else {
      jobs.push_back(&entry);
    }
  }
  CompressAll(options, jobs, progress, entries.size());

  DeltaReport delta;
  delta.previous_revision = PublishedRevision(options.out);
  const std::vector<RevisionFile> files = RevisionFiles(entries, previous);
  ChunkStore store(ChunkFolder(options.out), options.revision, options.keep_revisions);
  const unsigned threads = options.threads ? options.threads : platform::UsableCores();
  const manifest::ChunkList list = PublishChunks(options, files, store, threads, delta);
  const manifest::PatchList patches = PublishPatches(options, files, list, store, threads, delta);
  EstimateDownloads(files, {.chunks = list, .patches = patches}, store, delta);

  // The manifest goes last and in one step: until then a server goes on serving the previous one.
  const fs::path manifest_text = options.out / "files.lst";
  const std::string text = ManifestText(options, entries);
  if (!ReplaceFileContent(platform::ToPlatformName(manifest_text), text)) {
    throw PublishError("cannot write " + platform::ToPlatformName(manifest_text));
  }
  const fs::path manifest = options.out / "files.lst.bz2";
  const fs::path temporary = fs::path(manifest) += ".tmp";
  try {
    CompressFile(platform::ToPlatformName(manifest_text), platform::ToPlatformName(temporary));
    PutSignedInPlace(options, temporary, "files.lst.bz2", manifest);
  } catch (...) {
    // Neither is served; left behind they would only lie beside the previous manifest.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fs::remove(manifest_text, ignored);
    throw;
  }
  fs::remove(manifest_text);
  SaveState(options.out, entries);

  // Files the new manifest no longer lists are removed last.
  std::set<std::string> listed;
  for (const Entry& entry : entries) listed.insert(entry.path.served);
  for (const auto& [served, remembered] : previous) {
    std::error_code ignored;
    if (!listed.contains(served)) fs::remove(Published(options.out, served), ignored);
  }
  PruneChunkFolder(ChunkFolder(options.out), options.revision, options.keep_revisions);

  PublishReport report;
  report.files = entries.size();
  report.compressed = jobs.size();
  report.reused = entries.size() - jobs.size();
  for (const Entry& entry : entries) {
    report.original_bytes += entry.size;
    report.published_bytes += entry.result.compressed_size;
  }
  report.delta = delta;
  return report;
}

}  // namespace tolvane::publish
