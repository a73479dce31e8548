// LockFileEx on the first byte: Windows drops the lock with the handle, and with the process.

#include <windows.h>

#include <utility>

#include "platform/file_lock.h"

namespace tolvane::platform {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

int FileLock::TryLock(const std::string& path) {
  Release();
  // A link under the name is opened as itself: its target is neither followed nor created.
  const HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  OVERLAPPED at = {};
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    return error == ERROR_LOCK_VIOLATION ? kHeldElsewhere : static_cast<int>(error);
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return 0;
}

void FileLock::Release() {
  if (handle_ == -1) return;
  ::CloseHandle(AsHandle(std::exchange(handle_, -1)));  // closing releases the lock
}

}  // namespace tolvane::platform
