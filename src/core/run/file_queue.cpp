#include "run/file_queue.h"

namespace tolvane {

QueuedEntry::QueuedEntry(const manifest::FileEntry& entry, const std::string& local_digest)
    : path_and_digest_(entry.path + entry.digest + local_digest),
      digest_at_(static_cast<std::uint32_t>(entry.path.size())),
      local_at_(static_cast<std::uint32_t>(entry.path.size() + entry.digest.size())),
      download_size_(*entry.download_size) {}

manifest::FileEntry QueuedEntry::Entry() const {
  return {.path = path_and_digest_.substr(0, digest_at_),
          .digest = path_and_digest_.substr(digest_at_, local_at_ - digest_at_),
          .download_size = download_size_};
}

std::string QueuedEntry::LocalDigest() const { return path_and_digest_.substr(local_at_); }

}  // namespace tolvane
