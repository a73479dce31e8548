#pragma once
// The files a scan found missing or different, in manifest order, for the install. A queued file
// keeps where its line lies in the manifest, its download's size and the digest of the player's
// copy, nothing of its text: its path and digest are read again from the manifest when the install
// comes to it. A manifest of a million lines, every one of them queued and failing, so costs a few
// tens of bytes a line, whatever its paths' length. Worker thread; Entry on the install's download
// thread too, never while the worker reads the manifest.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "digest/md5.h"
#include "manifest/entries.h"
#include "manifest/manifest_reader.h"

namespace tolvane {

class FileQueue {
 public:
  // `manifest` is the one the lines are read from; it outlives the queue.
  explicit FileQueue(ManifestReader& manifest) : manifest_(manifest) {}

  // `line` was read from the manifest and names a file with its download size; `local_digest` is
  // the MD5 of the player's copy, when there is one.
  void Add(const manifest::FileLine& line, const std::optional<MD5Digest>& local_digest);

  std::size_t size() const { return files_.size(); }
  bool empty() const { return files_.empty(); }
  std::int64_t DownloadSize(std::size_t i) const { return files_[i].download_size; }
  // The MD5 text of the player's copy; empty when the player has none.
  std::string LocalDigest(std::size_t i) const;
  // File i's entry, from its line read again. Throws ERunFailure, naming files.lst, when the
  // manifest cannot be read, or no longer names the file there.
  manifest::FileEntry Entry(std::size_t i) const;

 private:
  struct Queued {
    std::int64_t line_at;
    std::int64_t download_size;
    MD5Digest local_digest;
    bool has_local_digest;
  };

  ManifestReader& manifest_;
  std::deque<Queued> files_;
};

}  // namespace tolvane
