// flock: the lock belongs to the open file, so a second open in the same process is refused too,
// and the kernel drops it with the last descriptor.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_lock.h"

namespace tolvane::platform {

namespace {

bool IsPlain(int descriptor) {
  struct stat info {};
  return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// The lock file as a plain file of its own: a link planted under the name (one to nothing would
// have its target created) or a pipe is replaced by a new file, never followed.
int OpenLockFile(const std::string& path) {
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int descriptor = ::open(path.c_str(), flags | O_CREAT, 0644);
  if (descriptor >= 0 && IsPlain(descriptor)) return descriptor;
  if (descriptor < 0 && errno != ELOOP) return -1;
  if (descriptor >= 0) ::close(descriptor);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
}

}  // namespace

int FileLock::TryLock(const std::string& path) {
  Release();
  const int descriptor = OpenLockFile(path);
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
