/*
 * Works in two stages: a planning stage that only reads the tree, then one that writes a work
 * folder and hands it to BuildTree as the client. PlanRollback settles the new revision, loads the
 * kept manifest and pairs each of its files with a source, and this Plan is then shared read-only
 * by the parallel Materialize calls. Each of those decodes one source through a ContentWriter,
 * which hashes what it writes. Failures to write the work folder travel as WorkFolderError, apart
 * from faults of the tree, so that RollBack can add how much space the client takes.
 */
#include "publish/tree/rollback.h"

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "delta_formats/chunk_index.h"
#include "digest/md5.h"
#include "manifest/manifest.h"
#include "platform/path.h"
#include "publish/chunks/chunk_store.h"
#include "publish/chunks/indexed_content.h"
#include "publish/tree/build_checks.h"
#include "publish/tree/compress.h"
#include "publish/tree/manifest_path.h"
#include "publish/tree/published_revision.h"
#include "publish/tree/revision_history.h"
#include "publish/tree/size_text.h"
#include "util/cp1251.h"
#include "util/misc.h"
#include "util/stream.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

// A write into the work folder that failed: the disk it is on is at fault, not the tree.
class WorkFolderError : public PublishError {
 public:
  using PublishError::PublishError;
};

std::string Name(const fs::path& path) { return platform::ToPlatformName(path); }

// A path whose state cannot be read counts as no file, so the search in FindSources goes on to the
// next source instead of stopping.
bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Going through char8_t makes the path read the bytes as UTF-8 on each platform; a plain
// std::string would be read in the system's narrow encoding, which on Windows need not be UTF-8.
fs::path FromUtf8(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Where a file of the revision comes from: a .bz2 of that content, else a chunk index.
struct Source {
  manifest::FileEntry entry;
  std::string relative;  // UTF-8, "/" between folders
  // Empty exactly when `index` holds a value: a planned source has one or the other, and
  // ClientBytes and Materialize choose by `index` alone.
  fs::path compressed = {};
  std::optional<chunking::ChunkIndex> index = {};
};

struct Plan {
  std::int32_t revision = 0;  // the one to publish
  manifest::ManifestContent content;
  std::vector<Source> sources;
};

// With the tree at 41, a request of 0 gives 42 and 45 stays 45, while 41 and 40 are refused.
std::int32_t NewRevision(std::int32_t requested, std::int32_t published) {
  if (requested == 0) return RevisionToPublish(0, published);
  if (requested > published) return requested;
  const std::string tree = std::to_string(published);
  // The suggested number is added in 64 bits, as one more than 2147483647 would overflow the
  // 32-bit revision.
  throw PublishError("--rev " + std::to_string(requested) + " is not above the tree's revision " +
                     tree + ": its players would not check their files again, and those that " +
                     "trust a key take no revision below theirs (leave out --rev to publish " +
                     std::to_string(std::int64_t{published} + 1) + ")");
}

// The set puts the revisions in numeric order whatever order the folder lists them in, so 9 comes
// before 10. The text is empty when no name is that of a kept manifest.
std::string KeptRevisionsText(const fs::path& folder) {
  std::set<std::int32_t> kept;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::u8string name = it->path().filename().u8string();
    if (const auto revision = KeptManifestRevision(std::string(name.begin(), name.end()))) {
      kept.insert(*revision);
    }
  }
  std::string text;
  for (const std::int32_t revision : kept) {
    text += (text.empty() ? "" : ", ") + std::to_string(revision);
  }
  return text;
}

// The tree's current revision is accepted too: only numbers above it are refused here, and its
// content would then go out again under a new number.
manifest::ManifestContent KeptManifest(const fs::path& tree, std::int32_t to,
                                       std::int32_t published) {
  if (to > published) {
    throw PublishError("--to " + std::to_string(to) + " is above the tree's revision " +
                       std::to_string(published) + ": a rollback goes back to a revision the " +
                       "tree published");
  }
  const fs::path folder = ChunkFolder(tree);
  const fs::path kept = folder / KeptManifestName(to);
  if (!IsFile(kept)) {
    const std::string kept_revisions = KeptRevisionsText(folder);
    if (kept_revisions.empty()) {
      throw PublishError(Name(tree) + " keeps no revision's manifest: it was built by a " +
                         "publisher that did not keep them, so only revisions built from now on " +
                         "can be rolled back to");
    }
    throw PublishError("revision " + std::to_string(to) + " is not kept in " + Name(tree) +
                       " (kept: " + kept_revisions + "); builds keep the --keep-revisions " +
                       "newest");
  }
  manifest::ManifestContent content = ReadPublishedManifest(kept);
  // The file was found by its name alone; the revision written inside must agree, or another
  // revision's files would be published as the one asked for.
  if (content.revision != to) {
    throw PublishError(Name(kept) + ": says revision " + std::to_string(content.revision));
  }
  return content;
}

// Compares only presence and size, which is cheap enough to do for each indexed file while
// planning. A pack of the right size with wrong bytes passes here and is caught by the MD5 check
// in Materialize.
bool PacksInPlace(const fs::path& folder, const chunking::ChunkIndex& index) {
  for (const chunking::PackName& pack : index.packs) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(folder / chunking::PackFileName(pack.hash), error);
    if (error || size != pack.size) return false;
  }
  return true;
}

// The source of every file, or every reason why one has none.
std::vector<Source> FindSources(const fs::path& tree, std::int32_t published,
                                const manifest::ManifestContent& content, std::size_t keep) {
  // When several served paths share a digest, emplace keeps the first; any of them would do, as
  // the content is the same.
  std::map<std::string, std::string> served;  // digest, served path
  for (const manifest::FileEntry& file : FilesOf(ReadPublishedManifest(tree / "files.lst.bz2"))) {
    served.emplace(file.digest, ReplaceAll(file.path, "\\", "/"));
  }
  const fs::path folder = ChunkFolder(tree);
  const ChunkStore store(folder, published, keep);
  std::vector<Source> sources;
  std::vector<std::string> faults;
  for (const manifest::FileEntry& file : FilesOf(content)) {
    Source source{.entry = file, .relative = Cp1251ToUtf8(ReplaceAll(file.path, "\\", "/"))};
    std::string reason;
    // The path is used twice, to place the file in the work folder and to publish it again, so it
    // must turn back into the very spelling the manifest has. One that would come out differently
    // is a fault, since players would get the file under another name.
    const auto path = ToManifestPath(source.relative, reason);
    if (!path || path->manifest != file.path) {
      faults.push_back(source.relative + ": not a path the publisher writes (" +
                       (path ? "spelled otherwise" : reason) + ")");
      continue;
    }
    const fs::path kept = folder / KeptContentName(file.digest);
    // The order goes from the cheapest source to the dearest: a .bz2 still served, a kept .bz2,
    // then an index whose packs must all be there. A served entry whose .bz2 is gone from disk
    // falls through to the next. The index branch is empty because its condition has already
    // stored the index in `source`; if the packs then fail the check, the source is dropped with
    // its index by the `continue`.
    if (const auto found = served.find(file.digest);
        found != served.end() && IsFile(PublishedPath(tree, found->second))) {
      source.compressed = PublishedPath(tree, found->second);
    } else if (IsFile(kept)) {
      source.compressed = kept;
    } else if ((source.index = store.IndexOf(file.digest)) && PacksInPlace(folder, *source.index)) {
    } else {
      faults.push_back(source.relative + " (MD5 " + file.digest + "): the tree has its content " +
                       "nowhere: no .bz2 it serves, no " + std::string(chunking::kChunkFolder) +
                       KeptContentName(file.digest) + ", no index with its packs");
      continue;
    }
    sources.push_back(std::move(source));
  }
  // Checked only after the loop, so that one run reports all files without a source; the heading
  // goes in front of them.
  if (!faults.empty()) {
    faults.insert(faults.begin(), "revision " + std::to_string(content.revision) +
                                      " cannot be rolled back to: the tree lacks what it needs; " +
                                      "nothing was written");
    RefuseFaults(faults);
  }
  return sources;
}

// The published revision comes first because each later step is measured against it. Nothing here
// writes, so a refusal leaves neither a work folder nor a changed tree.
Plan PlanRollback(const RollbackOptions& options) {
  const std::optional<std::int32_t> published = PublishedRevision(options.tree);
  if (!published) {
    throw PublishError(Name(options.tree / "files.lst.bz2") + ": no manifest that reads; " +
                       "not a published tree");
  }
  Plan plan;
  plan.revision = NewRevision(options.build.revision, *published);
  plan.content = KeptManifest(options.tree, options.to, *published);
  plan.sources = FindSources(options.tree, *published, plan.content, options.build.keep_revisions);
  return plan;
}

// The bytes the revision's client takes: known from a large file's index, counted by decoding a
// small one. Asked only when the work folder could not be written, to say what it needs.
std::uint64_t ClientBytes(const std::vector<Source>& sources) {
  // A lower bound when a .bz2 does not decode, as that file then adds nothing.
  std::uint64_t bytes = 0;
  for (const Source& source : sources) {
    if (source.index) {
      bytes += source.index->file_size;
      continue;
    }
    try {
      bytes += DecodeFile(Name(source.compressed)).size;
    } catch (const std::exception&) {
      // its share is not known; the rest is still worth saying
    }
  }
  return bytes;
}

// A fresh folder beside the tree (on the disk the operator keeps it on), removed with all it holds
// on every way out.
class WorkFolder {
 public:
  explicit WorkFolder(const fs::path& tree) {
    fs::path absolute = fs::absolute(tree).lexically_normal();
    // A path with a trailing slash has no file name, and its parent is the tree itself. For
    // "/srv/game/" this step gives "/srv/game", so the work folder lands in "/srv"; without it the
    // folder would be made inside the tree.
    if (!absolute.has_filename()) absolute = absolute.parent_path();
    std::random_device random;
    const std::string name =
        ".tolvane-rollback-" + std::to_string(random()) + std::to_string(random());
    path_ = absolute.parent_path() / name;
    std::error_code error;
    // create_directory returns false without an error when the folder exists. That is refused as
    // well, because the destructor deletes everything under the path; as the constructor throws,
    // the destructor does not run and the existing folder stays untouched.
    if (!fs::create_directory(path_, error)) {
      throw WorkFolderError("cannot make the work folder " + Name(path_) + ": " +
                            (error ? error.message() : "it is there already"));
    }
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Writes the file's content from its source, taking its MD5 as it goes.
class ContentWriter {
 public:
  explicit ContentWriter(const fs::path& target) : name_(Name(target)) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) throw WorkFolderError("cannot write " + name_ + ": " + error.message());
    try {
      out_.emplace(name_, TFileStream::Access::kCreate);
    } catch (const EStreamError& e) {
      throw WorkFolderError("cannot write " + name_ + ": " +
                            platform::ErrorMessage(e.SystemError()));
    }
    MD5Init(md5_);
  }

  // `size` must fit in 31 bits, as the stream takes a signed 32-bit count; WriteIndexed passes at
  // most 1 MiB at a time.
  void Write(const void* bytes, std::size_t size) {
    MD5Update(md5_, bytes, static_cast<std::uint32_t>(size));
    try {
      out_->WriteBuffer(bytes, static_cast<std::int32_t>(size));
    } catch (const EStreamError& e) {
      throw WorkFolderError("cannot write " + name_ + ": " +
                            platform::ErrorMessage(e.SystemError()));
    }
  }

  // Ends the running MD5, so it is called once, after the last Write.
  std::string Digest() {
    MD5Digest digest;
    MD5Final(digest, md5_);
    return DigestToHex(digest);
  }

 private:
  std::string name_;
  std::optional<TFileStream> out_;
  MD5Context md5_{};
};

// What the index's packs make of the content, piece by piece.
void WriteIndexed(const fs::path& folder, const chunking::ChunkIndex& index, ContentWriter& out) {
  IndexedContent content(folder, index);
  std::vector<std::uint8_t> piece(1 << 20);
  // A content of 2,500,000 bytes goes out as two pieces of 1,048,576 and one of 402,848. An empty
  // one skips the loop, and its file is still there because the writer created it.
  for (std::uint64_t at = 0; at < content.Size();) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), content.Size() - at));
    content.Read(at, piece.data(), size);
    out.Write(piece.data(), size);
    at += size;
  }
}

// Runs on several threads at once: each call has its own writer and target, and shares only the
// constant plan.
void Materialize(const fs::path& tree, const Source& source, const fs::path& work) {
  ContentWriter out(work / FromUtf8(source.relative));
  const std::string from =
      source.index ? "its chunk index" : Name(source.compressed.lexically_relative(tree));
  try {
    if (source.index) {
      WriteIndexed(ChunkFolder(tree), *source.index, out);
    } else {
      DecodeFile(Name(source.compressed),
                 [&out](const char* bytes, std::size_t size) { out.Write(bytes, size); });
    }
  } catch (const WorkFolderError&) {
    // Must come before the general handler, which would otherwise catch this too, blame the source
    // for a full disk and lose the type that RollBack looks for.
    throw;
  } catch (const std::exception& e) {
    throw PublishError(source.relative + ": " + from + " does not give its content: " + e.what());
  }
  // Decoding without an error does not prove the content right, so both kinds of source are held
  // to the manifest's digest before BuildTree can see the file.
  const std::string digest = out.Digest();
  if (digest != source.entry.digest) {
    throw PublishError(source.relative + ": " + from + " gives content of MD5 " + digest +
                       ", the kept manifest says " + source.entry.digest);
  }
}

PublishOptions BuildOptions(const RollbackOptions& options, const Plan& plan,
                            const fs::path& client) {
  // Starts from the caller's options, so signing, channel, threads, kept revisions and dry_run
  // carry over; what describes the client is replaced by what the kept manifest says.
  PublishOptions build = options.build;
  build.client = client;
  build.out = options.tree;
  build.revision = plan.revision;
  build.critical.clear();
  // The old critical files go in as exact paths, not as patterns, so a name with "*" or "?" marks
  // only itself.
  build.critical_paths.clear();
  for (const manifest::FileEntry& file : plan.content.critical_files) {
    build.critical_paths.push_back(Cp1251ToUtf8(ReplaceAll(file.path, "\\", "/")));
  }
  build.self = plan.content.self ? Cp1251ToUtf8(plan.content.self->path) : std::string();
  build.hosts.clear();
  for (const manifest::HostEntry& host : plan.content.hosts) {
    build.hosts.emplace_back(host.address, host.host);
  }
  build.checksum = false;
  return build;
}

}  // namespace

RollbackReport RollBack(const RollbackOptions& options, const ProgressCall& progress) {
  // Outside the try, as no work folder exists yet and its errors need no word about disk space.
  const Plan plan = PlanRollback(options);
  RollbackReport report{.to = options.to, .build = {}};
  try {
    const WorkFolder work(options.tree);
    RunInParallel(plan.sources.size(), options.build.threads,
                  [&](std::size_t i) { Materialize(options.tree, plan.sources[i], work.Path()); });
    // Needs the work folder complete, since a file absent from it would be absent from the new
    // revision. On a dry run the folder is still filled, and only the build refrains from writing.
    report.build = BuildTree(BuildOptions(options, plan, work.Path()), progress);
  } catch (const WorkFolderError& error) {
    // By now the work folder is already removed, as it belongs to the try block; the size is
    // worked out from the plan's sources in the tree.
    throw PublishError(std::string(error.what()) + "; the client of revision " +
                       std::to_string(options.to) + " takes " +
                       BytesText(ClientBytes(plan.sources)) + " there");
  }
  return report;
}

}  // namespace tolvane::publish
