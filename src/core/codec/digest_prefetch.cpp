#include "codec/digest_prefetch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "codec/md5.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tolvane {
namespace {

// The digest text of the file, nothing when it is missing. Only a digest of empty input needs the
// extra look: that is what a missing file gives too.
std::optional<std::string> DigestOf(const std::string& path) {
  static const MD5Digest kEmpty = [] {
    MD5Context context;
    MD5Init(context);
    MD5Digest digest;
    MD5Final(digest, context);
    return digest;
  }();
  const MD5Digest digest = FileMD5(path);
  if (digest == kEmpty && !platform::FileExists(path)) return std::nullopt;
  return DigestToHex(digest);
}

}  // namespace

DigestPrefetcher::DigestPrefetcher(std::vector<std::string> paths, unsigned threads)
    : paths_(std::move(paths)), digests_(paths_.size()), done_(paths_.size(), false) {
  if (threads == 0) threads = platform::UsableCores();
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

// Each thread takes a few files at a time and tells them done together: a lock, and a wake-up of
// the scan, per file would cost more than hashing a small one.
void DigestPrefetcher::Work() {
  constexpr std::size_t kTaken = 16;
  std::vector<std::optional<std::string>> digests;
  for (;;) {
    std::size_t first;
    std::size_t end;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || next_ == paths_.size()) return;
      first = next_;
      end = next_ = std::min(paths_.size(), next_ + kTaken);
    }
    digests.clear();
    for (std::size_t i = first; i < end; ++i) {
      digests.push_back(paths_[i].empty() ? std::nullopt : DigestOf(paths_[i]));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = first; i < end; ++i) {
        digests_[i] = std::move(digests[i - first]);
        done_[i] = true;
      }
    }
    finished_one_.notify_all();
  }
}

}  // namespace tolvane
