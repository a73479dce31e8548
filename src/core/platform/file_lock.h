#pragma once
// An exclusive lock on a file, held for as long as the object lives and released by the system
// when the process dies, however it dies: what keeps two update runs out of one game folder, in
// one process or in two. Any thread; the object moves but is not shared.

#include <cstdint>
#include <string>

namespace tolvane::platform {

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Creates the file if needed and takes the lock without waiting. 0 when it is held now; the
  // platform's error code otherwise, `kHeldElsewhere` when another holder has it.
  int TryLock(const std::string& path);
  bool Held() const { return handle_ != -1; }

  static constexpr int kHeldElsewhere = -1;

 private:
  void Release();
  std::intptr_t handle_ = -1;
};

}  // namespace tolvane::platform
