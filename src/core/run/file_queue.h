#pragma once
// The files a scan found missing or different, in manifest order, for the install. Held compactly
// (a path and its digest in one allocation, in a deque that never holds twice its size): a manifest
// of a million files may queue every one of them. Worker thread.

#include <cstdint>
#include <deque>
#include <string>

#include "manifest/entries.h"

namespace tolvane {

class QueuedEntry {
 public:
  // `entry` must have its download size; `local_digest` is the MD5 text of the player's copy, when
  // there is one.
  explicit QueuedEntry(const manifest::FileEntry& entry, const std::string& local_digest = {});

  manifest::FileEntry Entry() const;
  std::int64_t DownloadSize() const { return download_size_; }
  // Empty when the player has no copy.
  std::string LocalDigest() const;

 private:
  std::string path_and_digest_;  // and the local copy's, when there is one
  std::uint32_t digest_at_;
  std::uint32_t local_at_;
  std::int64_t download_size_;
};

using FileQueue = std::deque<QueuedEntry>;

}  // namespace tolvane
