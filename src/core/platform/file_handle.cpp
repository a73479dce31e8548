/*
 * Passes ownership of a file handle between objects, -1 marking one that holds none.
 */
#include "platform/file_handle.h"

#include <utility>

namespace tolvane::platform {

FileHandle::FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The file held so far would leak once its handle is overwritten.
    Close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() { Close(); }

bool FileHandle::IsOpen() const { return handle_ != -1; }

}  // namespace tolvane::platform
