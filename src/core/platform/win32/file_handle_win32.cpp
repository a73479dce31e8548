#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file_handle.h"

namespace tolvane::platform {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Closes a Win32 handle when it goes out of scope.
struct ScopedHandle {
  HANDLE handle;
  ~ScopedHandle() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

}  // namespace

void FileHandle::Close() {
  if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

int FileHandle::Open(const std::string& path, Access access) {
  Close();
  const bool read = access == Access::kRead;
  // A created file is always a new one: the name is removed first and then made exclusively, so a
  // symbolic link planted under it is never written through.
  const bool create = access == Access::kCreate;
  if (create && !::DeleteFileA(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return static_cast<int>(::GetLastError());
  }
  // A link is not followed where a file is taken up either: the link itself would be opened.
  const DWORD flags =
      access == Access::kContinue ? FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
  HANDLE file = ::CreateFileA(path.c_str(), read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                              read ? FILE_SHARE_READ : 0, nullptr,
                              create ? CREATE_NEW : OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return 0;
}

std::int64_t FileHandle::Read(void* buffer, std::size_t count) {
  DWORD done = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
  if (!::ReadFile(AsHandle(handle_), buffer, asked, &done, nullptr)) return -1;
  return done;
}

std::int64_t FileHandle::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t written = 0;
  while (written < count) {
    DWORD done = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count - written, 1u << 30));
    if (!::WriteFile(AsHandle(handle_), bytes + written, asked, &done, nullptr) || done == 0) {
      return written > 0 ? static_cast<std::int64_t>(written) : -1;
    }
    written += done;
  }
  return static_cast<std::int64_t>(written);
}

std::int64_t FileHandle::Seek(std::int64_t offset, Origin origin) {
  const DWORD method = origin == Origin::kBeginning ? FILE_BEGIN
                       : origin == Origin::kCurrent ? FILE_CURRENT
                                                    : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(AsHandle(handle_), distance, &position, method)) return -1;
  return position.QuadPart;
}

std::string ErrorMessage(int error_code) {
  char text[512] = {};
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error_code), 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

int LastErrorCode() { return static_cast<int>(::GetLastError()); }

FileErrorKind ClassifyFileError(int error_code) {
  switch (static_cast<DWORD>(error_code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileErrorKind::kNoSpace;
    case ERROR_ACCESS_DENIED:
      return FileErrorKind::kNoPermission;
    case ERROR_WRITE_PROTECT:
      return FileErrorKind::kReadOnlyDisk;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return FileErrorKind::kNameTooLong;
    case ERROR_DIRECTORY:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return FileErrorKind::kNotAFolder;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return FileErrorKind::kInUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileErrorKind::kNotFound;
    default:
      return FileErrorKind::kOther;
  }
}

// The file is mapped read-only and fed in views of at most 1 GiB, so files of any size are digested
// in bounded address space; a file below 1 GiB goes in one piece.
bool ReadFileSequentially(const std::string& path,
                          const std::function<void(const std::uint8_t*, std::size_t)>& consume) {
  ScopedHandle file{::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.handle, &size)) return false;
  if (size.QuadPart == 0) return true;
  ScopedHandle mapping{::CreateFileMappingA(file.handle, nullptr, PAGE_READONLY, 0, 0, nullptr)};
  if (mapping.handle == nullptr) return false;
  constexpr std::int64_t kView = std::int64_t{1} << 30;
  for (std::int64_t offset = 0; offset < size.QuadPart; offset += kView) {
    const auto length = static_cast<SIZE_T>(std::min(kView, size.QuadPart - offset));
    const void* view =
        ::MapViewOfFile(mapping.handle, FILE_MAP_READ, static_cast<DWORD>(offset >> 32),
                        static_cast<DWORD>(offset & 0xFFFFFFFF), length);
    if (view == nullptr) return false;
    consume(static_cast<const std::uint8_t*>(view), length);
    ::UnmapViewOfFile(view);
  }
  return true;
}

}  // namespace tolvane::platform
