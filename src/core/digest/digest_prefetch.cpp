#include "digest/digest_prefetch.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "digest/md5.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tolvane {
namespace {

// The digest of the file, nothing when it is missing. Only a digest of empty input needs the
// extra look: that is what a missing file gives too.
std::optional<MD5Digest> DigestOf(const std::string& path, platform::FolderReader& reader) {
  static const MD5Digest kEmpty = [] {
    MD5Context context;
    MD5Init(context);
    MD5Digest digest;
    MD5Final(digest, context);
    return digest;
  }();
  const MD5Digest digest = FileMD5(path, reader);
  if (digest == kEmpty && !platform::FileExists(path)) return std::nullopt;
  return digest;
}

}  // namespace

DigestPrefetcher::DigestPrefetcher(unsigned threads) {
  if (threads == 0) threads = platform::UsableCores();
  for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
}

DigestPrefetcher::~DigestPrefetcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  added_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// The copies are made before the lock is taken: the hashing threads take their files under it.
void DigestPrefetcher::Add(const std::vector<std::string>& paths) {
  std::deque<File> added;
  for (const std::string& path : paths)
    added.push_back({.path = path, .digest = std::nullopt, .done = false});
  {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.insert(files_.end(), std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
  }
  added_.notify_all();
}

std::size_t DigestPrefetcher::TakeKnown(std::size_t from,
                                        std::vector<std::optional<MD5Digest>>& known) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t count = 0;
  for (std::size_t i = from; i < forgotten_ + files_.size() && At(i).done; ++i, ++count) {
    known.push_back(std::move(At(i).digest));
  }
  return count;
}

std::optional<MD5Digest> DigestPrefetcher::Get(std::size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_some_.wait(lock, [&] { return At(i).done; });
  return At(i).digest;
}

void DigestPrefetcher::Forget(std::size_t end) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (forgotten_ < end && !files_.empty() && files_.front().done) {
    files_.pop_front();
    ++forgotten_;
  }
}

// Each thread takes a few files at a time and tells them done together: a lock, and a wake-up of
// the scan, per file would cost more than hashing a small one.
void DigestPrefetcher::Work() {
  constexpr std::size_t kTaken = 16;
  std::vector<std::string> paths;
  std::vector<std::optional<MD5Digest>> digests;
  platform::FolderReader reader;  // the files come folder by folder
  for (;;) {
    std::size_t first;
    paths.clear();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      added_.wait(lock, [this] { return stopping_ || next_ < forgotten_ + files_.size(); });
      if (stopping_) return;
      first = next_;
      next_ = std::min(forgotten_ + files_.size(), next_ + kTaken);
      // Only the digest is asked for once a file is taken: its path goes with it.
      for (std::size_t i = first; i < next_; ++i) paths.push_back(std::move(At(i).path));
    }
    digests.clear();
    for (const std::string& path : paths) {
      digests.push_back(path.empty() ? std::nullopt : DigestOf(path, reader));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t k = 0; k < digests.size(); ++k) {
        File& file = At(first + k);
        file.digest = std::move(digests[k]);
        file.done = true;
      }
    }
    finished_some_.notify_all();
  }
}

}  // namespace tolvane
