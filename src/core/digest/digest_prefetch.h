#pragma once
// Hashes the files of the update run's scan ahead, on every core, while the scan goes through its
// lines in order and reports each. Files are added in batches as the manifest is read, so the
// hashing never waits for the next batch to be parsed; every file is read once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "digest/md5.h"

namespace tolvane {

class DigestPrefetcher {
 public:
  // `threads` 0: one per core.
  explicit DigestPrefetcher(unsigned threads = 0);
  ~DigestPrefetcher();  // stops the hashing and waits for the threads
  DigestPrefetcher(const DigestPrefetcher&) = delete;
  DigestPrefetcher& operator=(const DigestPrefetcher&) = delete;

  // Files to hash after those added before, numbered on from them; an empty path is not hashed.
  void Add(const std::vector<std::string>& paths);
  // The digest of file i, or nothing when it does not exist; waits until it is known.
  std::optional<MD5Digest> Get(std::size_t i);
  // Moves the digests known in a row from file `from` on into `known` (after what it holds), with
  // one lock for all; how many. None when file `from` is still being hashed.
  std::size_t TakeKnown(std::size_t from, std::vector<std::optional<MD5Digest>>& known);
  // Drops what is kept of the files before `end`, whose digests were taken.
  void Forget(std::size_t end);

 private:
  struct File {
    std::string path;
    std::optional<MD5Digest> digest;
    bool done = false;
  };
  void Work();
  File& At(std::size_t i) { return files_[i - forgotten_]; }

  std::deque<File> files_;  // from number forgotten_ on
  std::size_t forgotten_ = 0;
  std::size_t next_ = 0;  // the next file to hash
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable added_;
  std::condition_variable finished_some_;
  std::vector<std::thread> threads_;
};

}  // namespace tolvane
