// flock: the lock belongs to the open file, so a second open in the same process is refused too,
// and the kernel drops it with the last descriptor.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_lock.h"

namespace tolvane::platform {

int FileLock::TryLock(const std::string& path) {
  Release();
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return errno;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(descriptor);
    return error == EWOULDBLOCK ? kHeldElsewhere : error;
  }
  handle_ = descriptor;
  return 0;
}

void FileLock::Release() {
  if (handle_ == -1) return;
  ::close(static_cast<int>(std::exchange(handle_, -1)));  // closing releases the lock
}

}  // namespace tolvane::platform
