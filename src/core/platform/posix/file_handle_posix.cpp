#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/file_handle.h"
#include "platform/path.h"

namespace tolvane::platform {
namespace {

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

std::int64_t RetryOnSignal(const std::function<std::int64_t()>& call) {
  std::int64_t result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// A regular file with no second name: a hard link would let a write reach the other name's file.
bool IsPlain(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink == 1; }

bool IsRegular(const struct stat& info) { return S_ISREG(info.st_mode); }

// Opens with O_NONBLOCK, so that a pipe under the name cannot hold the call, and keeps the
// descriptor only when `accept` says it is the kind of file asked for; its size, when asked for,
// comes from the same look. A relative path is taken from the open folder `folder`, when given.
int OpenChecked(const char* path, int flags, bool (*accept)(const struct stat&), int* descriptor,
                int folder = AT_FDCWD, std::int64_t* size = nullptr) {
  const int opened = ::openat(folder, path, flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (opened < 0) return errno;
  struct stat info {};
  if (::fstat(opened, &info) != 0 || !accept(info)) {
    ::close(opened);
    return FileHandle::kNotAPlainFile;
  }
  if (size) *size = info.st_size;
  *descriptor = opened;
  return 0;
}

// A new file in place of whatever had the name: the name is removed first and then made
// exclusively, so a symbolic link (or a hard link) planted under it is never written through.
int CreateAnew(const std::string& path, int flags, int* descriptor) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  const int opened = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (opened < 0) return errno;
  *descriptor = opened;
  return 0;
}

}  // namespace

void FileHandle::Close() {
  if (handle_ >= 0) ::close(Descriptor(handle_));
  handle_ = -1;
}

int FileHandle::Open(const std::string& path, Access access) {
  Close();
  int descriptor = -1;
  int error = 0;
  switch (access) {
    case Access::kRead:
      error = OpenChecked(path.c_str(), O_RDONLY, IsRegular, &descriptor);
      break;
    case Access::kCreate:
      error = CreateAnew(path, O_RDWR, &descriptor);
      break;
    case Access::kContinue:
      error = OpenChecked(path.c_str(), O_RDWR | O_NOFOLLOW, IsPlain, &descriptor);
      break;
    case Access::kAppend:
      error = OpenChecked(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW, IsPlain, &descriptor);
      // None yet, a link (ELOOP), a pipe without a reader (ENXIO) or another odd file: a new one.
      if (error == ENOENT || error == ELOOP || error == ENXIO || error == kNotAPlainFile) {
        error = CreateAnew(path, O_WRONLY | O_APPEND, &descriptor);
      }
      break;
  }
  if (error != 0) return error;
  // O_NONBLOCK stays: it changes nothing for the regular files that are all an open keeps.
  handle_ = descriptor;
  return 0;
}

std::int64_t FileHandle::Read(void* buffer, std::size_t count) {
  return RetryOnSignal([&] { return ::read(Descriptor(handle_), buffer, count); });
}

std::int64_t FileHandle::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t written = 0;
  while (written < count) {
    const std::int64_t result = RetryOnSignal(
        [&] { return ::write(Descriptor(handle_), bytes + written, count - written); });
    if (result <= 0) return written > 0 ? static_cast<std::int64_t>(written) : -1;
    written += static_cast<std::size_t>(result);
  }
  return static_cast<std::int64_t>(written);
}

std::int64_t FileHandle::Seek(std::int64_t offset, Origin origin) {
  const int whence = origin == Origin::kBeginning ? SEEK_SET
                     : origin == Origin::kCurrent ? SEEK_CUR
                                                  : SEEK_END;
  return ::lseek(Descriptor(handle_), offset, whence);
}

std::string ErrorMessage(int error_code) {
  if (error_code == FileHandle::kNotAPlainFile) return kNotAPlainFileMessage;
  return std::strerror(error_code);
}

std::string ErrorName(int error_code) {
  if (error_code == FileHandle::kNotAPlainFile) return {};
  const char* name = ::strerrorname_np(error_code);
  return name != nullptr ? name : std::string();
}

int LastErrorCode() { return errno; }

FileErrorKind ClassifyFileError(int error_code) {
  switch (error_code) {
    case FileHandle::kNotAPlainFile:
      return FileErrorKind::kNotAPlainFile;
    case ENOSPC:
    case EDQUOT:
      return FileErrorKind::kNoSpace;
    case EACCES:
    case EPERM:
      return FileErrorKind::kNoPermission;
    case EROFS:
      return FileErrorKind::kReadOnlyDisk;
    case ENAMETOOLONG:
      return FileErrorKind::kNameTooLong;
    case ENOTDIR:
    case EEXIST:
      return FileErrorKind::kNotAFolder;
    case EISDIR:
      return FileErrorKind::kIsAFolder;
    case ETXTBSY:
    case EBUSY:
      return FileErrorKind::kInUse;
    case ENOENT:
      return FileErrorKind::kNotFound;
    default:
      return FileErrorKind::kOther;
  }
}

// Plain reads into one reused buffer: measured faster here than mapping each file.
namespace {

// Feeds the whole of an open file to `consume`, as ReadFileSequentially does. With the file's
// `size` known, the read that would only find its end is left out: for a small file that is one
// call in five.
bool ReadWhole(int descriptor, const ReadConsumer& consume, std::int64_t size = -1) {
  thread_local std::array<std::uint8_t, 256 * 1024> buffer;
  std::int64_t total = 0;
  for (bool first = true;; first = false) {
    if (total == size) return true;
    const std::int64_t count =
        RetryOnSignal([&] { return ::read(descriptor, buffer.data(), buffer.size()); });
    if (count < 0) return false;
    if (count == 0) return true;
    total += count;
    // A file past one buffer is read ahead further; a small one is not worth the call.
    if (first && static_cast<std::size_t>(count) == buffer.size()) {
      ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    consume(buffer.data(), static_cast<std::size_t>(count));
  }
}

// A descriptor closed when the object goes.
struct OwnedDescriptor {
  int value = -1;
  ~OwnedDescriptor() {
    if (value >= 0) ::close(value);
  }
};

}  // namespace

bool ReadFileSequentially(const std::string& path, const ReadConsumer& consume) {
  FileHandle file;
  if (file.Open(path, FileHandle::Access::kRead) != 0) return false;
  return ReadWhole(Descriptor(file.Native()), consume);
}

FolderReader::~FolderReader() {
  if (handle_ >= 0) ::close(Descriptor(handle_));
}

bool FolderReader::ReadSequentially(const std::string& path, const ReadConsumer& consume) {
  const std::size_t cut = FolderPartLength(path);
  if (cut == 0 || cut == path.size()) return ReadFileSequentially(path, consume);
  if (handle_ < 0 || std::string_view(path).substr(0, cut) != folder_) {
    if (handle_ >= 0) ::close(Descriptor(handle_));
    folder_.assign(path, 0, cut);
    handle_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened: the whole path gives the answer it gives.
    if (handle_ < 0) return ReadFileSequentially(path, consume);
  }
  OwnedDescriptor file;
  std::int64_t size = 0;
  if (OpenChecked(path.c_str() + cut, O_RDONLY, IsRegular, &file.value, Descriptor(handle_),
                  &size) != 0) {
    return false;
  }
  return ReadWhole(file.value, consume, size);
}

}  // namespace tolvane::platform
