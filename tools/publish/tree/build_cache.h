#pragma once
// What a build remembers of the files it published, so that the next one compresses only what
// changed: each file's digest and .bz2, and its stamp. A file is taken for unchanged without
// reading it only when its whole stamp is as remembered (size, both times and its identity); any
// other file of the same size is read, and it is unchanged when its digest is. Main thread; the
// reading on every core.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "publish/tree/client_files.h"
#include "publish/tree/compress.h"

namespace tolvane::publish {

struct CachedFile {
  std::uint64_t size = 0;
  std::optional<platform::FileStamp> stamp;  // nothing: not to be trusted
  Compressed result;
};
using BuildCache = std::map<std::string, CachedFile>;  // by served path

// What the last build into `out` remembered; empty when it remembered nothing that reads.
BuildCache LoadBuildCache(const std::filesystem::path& out);
// Throws PublishError when it cannot be written.
void SaveBuildCache(const std::filesystem::path& out, const std::vector<ClientFile>& files);

struct ChangeSearch {
  bool trust_stamps = true;        // false: every file that may be unchanged is read (--checksum)
  bool digest_every_file = false;  // the files to compress are read first too, for their digests
  // Also a file of the size the last build published whose .bz2 is not in the tree: a dry run,
  // which compresses nothing, tells so a file that changed from one whose .bz2 went.
  bool digest_same_sizes = false;
  unsigned threads = 0;        // 0: one per core
  ProgressCall progress = {};  // told of the reading phase
};
struct Changes {
  std::vector<ClientFile*> to_compress;
  std::size_t compared = 0;  // files read to compare their digests
};
// Gives every file that keeps its .bz2 its `result`; the others are to be compressed, and those
// that were read have their digest in their result. Throws PublishError for a file that cannot be
// read.
Changes FindChanges(const std::filesystem::path& out, std::vector<ClientFile>& files,
                    const BuildCache& cache, const ChangeSearch& search);

}  // namespace tolvane::publish
