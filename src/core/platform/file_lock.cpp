#include "platform/file_lock.h"

#include <utility>

namespace tolvane::platform {

// What both backends share; TryLock and Release are theirs.
FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileLock::~FileLock() { Release(); }

}  // namespace tolvane::platform
