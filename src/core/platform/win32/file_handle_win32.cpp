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
    // Both values mean "no handle": CreateFileMapping fails with null, CreateFile with
    // INVALID_HANDLE_VALUE.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

// A regular file with no second name and no reparse point (a link): one that may be written on.
bool IsPlain(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  // The check is made on the open handle, not on the path, so the file judged is the very one that
  // will be written. A second hard link gives a link count of 2 and fails it.
  return ::GetFileInformationByHandle(file, &info) != 0 &&
         (info.dwFileAttributes & kNotPlain) == 0 && info.nNumberOfLinks == 1;
}

HANDLE OpenExisting(const std::string& path, DWORD access, DWORD share, DWORD flags) {
  return ::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

// A new file in place of whatever had the name: the name is removed first and then made
// exclusively, so a link planted under it is never written through.
HANDLE CreateAnew(const std::string& path, DWORD access) {
  // A missing file is the normal case; any other failure, such as a read-only file, ends here with
  // its error still set.
  if (!::DeleteFileA(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileA(path.c_str(), access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Keeps `file` when it is plain; otherwise closes it and says why.
HANDLE KeepPlain(HANDLE file) {
  // A failed open passes through untouched, so its own error code survives for the caller.
  if (file == INVALID_HANDLE_VALUE || IsPlain(file)) return file;
  ::CloseHandle(file);
  ::SetLastError(static_cast<DWORD>(FileHandle::kNotAPlainFile));
  return INVALID_HANDLE_VALUE;
}

}  // namespace

void FileHandle::Close() {
  if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

int FileHandle::Open(const std::string& path, Access access) {
  // An object can be opened again: the earlier file is closed first, even when the new open then
  // fails.
  Close();
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  HANDLE file = INVALID_HANDLE_VALUE;
  switch (access) {
    case Access::kRead:
      // Reading follows links and takes files with several names; only the modes that write to an
      // existing file ask for a plain one.
      file = OpenExisting(path, GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
      break;
    case Access::kCreate:
      file = CreateAnew(path, kReadWrite);
      break;
    case Access::kContinue:
      // The link itself would be opened, and is then refused as not plain.
      file = KeepPlain(OpenExisting(path, kReadWrite, 0, FILE_FLAG_OPEN_REPARSE_POINT));
      break;
    case Access::kAppend:
      file = KeepPlain(
          OpenExisting(path, GENERIC_WRITE, FILE_SHARE_READ, FILE_FLAG_OPEN_REPARSE_POINT));
      if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A missing file and one that is not plain are both replaced by a new file. Any other
        // error, such as a sharing violation, leaves the existing file alone and is returned.
        if (error != ERROR_FILE_NOT_FOUND && error != static_cast<DWORD>(kNotAPlainFile)) break;
        file = CreateAnew(path, GENERIC_WRITE);
      }
      // Windows opens a file at its beginning, so without this step the first write would land on
      // the old content.
      if (file != INVALID_HANDLE_VALUE) ::SetFilePointer(file, 0, nullptr, FILE_END);
      break;
  }
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return 0;
}

std::int64_t FileHandle::Read(void* buffer, std::size_t count) {
  DWORD done = 0;
  // ReadFile counts in 32 bits: a request of exactly 4 GiB would be cut to 0 and look like the end
  // of the file. With the cap a large request just returns fewer bytes than asked, and 0 still
  // means the end.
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
    // A write that succeeds with 0 bytes counts as a failure, since the loop would otherwise never
    // end.
    if (!::WriteFile(AsHandle(handle_), bytes + written, asked, &done, nullptr) || done == 0) {
      // After a partial write the caller gets the bytes that did go out, so a result below `count`
      // is a failure too, not only -1.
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
  // This code is the program's own, so the system has no text for it.
  if (error_code == FileHandle::kNotAPlainFile) return kNotAPlainFileMessage;
  char text[512] = {};
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error_code), 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

// The codes a file of the update meets; Windows names none of them at run time.
std::string ErrorName(int error_code) {
  switch (static_cast<DWORD>(error_code)) {
    case ERROR_DISK_FULL:
      return "ERROR_DISK_FULL";
    case ERROR_HANDLE_DISK_FULL:
      return "ERROR_HANDLE_DISK_FULL";
    case ERROR_ACCESS_DENIED:
      return "ERROR_ACCESS_DENIED";
    case ERROR_WRITE_PROTECT:
      return "ERROR_WRITE_PROTECT";
    case ERROR_FILENAME_EXCED_RANGE:
      return "ERROR_FILENAME_EXCED_RANGE";
    case ERROR_BUFFER_OVERFLOW:
      return "ERROR_BUFFER_OVERFLOW";
    case ERROR_DIRECTORY:
      return "ERROR_DIRECTORY";
    case ERROR_ALREADY_EXISTS:
      return "ERROR_ALREADY_EXISTS";
    case ERROR_FILE_EXISTS:
      return "ERROR_FILE_EXISTS";
    case ERROR_SHARING_VIOLATION:
      return "ERROR_SHARING_VIOLATION";
    case ERROR_LOCK_VIOLATION:
      return "ERROR_LOCK_VIOLATION";
    case ERROR_USER_MAPPED_FILE:
      return "ERROR_USER_MAPPED_FILE";
    case ERROR_FILE_NOT_FOUND:
      return "ERROR_FILE_NOT_FOUND";
    case ERROR_PATH_NOT_FOUND:
      return "ERROR_PATH_NOT_FOUND";
    case ERROR_INVALID_NAME:
      return "ERROR_INVALID_NAME";
    default:
      return {};
  }
}

int LastErrorCode() { return static_cast<int>(::GetLastError()); }

FileErrorKind ClassifyFileError(int error_code) {
  if (error_code == FileHandle::kNotAPlainFile) return FileErrorKind::kNotAPlainFile;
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
bool ReadFileSequentially(const std::string& path, const ReadConsumer& consume) {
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

FolderReader::~FolderReader() = default;

// Windows opens by the whole path: CreateFile has no call relative to an open folder.
bool FolderReader::ReadSequentially(const std::string& path, const ReadConsumer& consume) {
  return ReadFileSequentially(path, consume);
}

}  // namespace tolvane::platform
