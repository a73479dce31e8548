#include "codec/digest_prefetch.h"

#include <algorithm>

#include "codec/md5.h"
#include "platform/files.h"

namespace tolvane {

DigestPrefetcher::DigestPrefetcher(std::vector<std::string> paths, unsigned threads)
    : paths_(std::move(paths)), digests_(paths_.size()), done_(paths_.size(), false) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, paths_.size()));
  for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
}

DigestPrefetcher::~DigestPrefetcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (std::thread& thread : threads_) thread.join();
}

bool DigestPrefetcher::Ready(std::size_t i) {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_[i];
}

std::optional<std::string> DigestPrefetcher::Get(std::size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_one_.wait(lock, [&] { return done_[i]; });
  return digests_[i];
}

void DigestPrefetcher::Work() {
  for (;;) {
    std::size_t i;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || next_ == paths_.size()) return;
      i = next_++;
    }
    std::optional<std::string> digest;
    if (!paths_[i].empty() && platform::FileExists(paths_[i])) {
      digest = DigestToHex(FileMD5(paths_[i]));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      digests_[i] = std::move(digest);
      done_[i] = true;
    }
    finished_one_.notify_all();
  }
}

}  // namespace tolvane
