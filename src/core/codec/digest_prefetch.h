#pragma once
// Hashes a list of files ahead of the update run's scan, on every core, while the scan goes
// through the list in order and reports each line. Every file is read once.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

class DigestPrefetcher {
 public:
  // `paths[i]` empty: line i is not hashed. `threads` 0: one per core.
  explicit DigestPrefetcher(std::vector<std::string> paths, unsigned threads = 0);
  ~DigestPrefetcher();  // stops the hashing and waits for the threads
  DigestPrefetcher(const DigestPrefetcher&) = delete;
  DigestPrefetcher& operator=(const DigestPrefetcher&) = delete;

  // The digest text of file i, or nothing when it does not exist; waits until it is known.
  std::optional<std::string> Get(std::size_t i);
  // True when Get(i) would not wait.
  bool Ready(std::size_t i);

 private:
  void Work();

  const std::vector<std::string> paths_;
  std::vector<std::optional<std::string>> digests_;
  std::vector<bool> done_;
  std::size_t next_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable finished_one_;
  std::vector<std::thread> threads_;
};

}  // namespace tolvane
