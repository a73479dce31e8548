#pragma once
// An open file of the platform, closed when the object goes. Used by the file streams and the
// digest. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvane::platform {

class FileHandle {
 public:
  // A file the program writes is never written through a link: what stands under its name is
  // either a plain file (a regular file with one name) or replaced by one.
  enum class Access {
    kRead,      // an existing regular file (not a pipe or a device), reading; others may read
                // but not write
    kCreate,    // a new file (whatever had the name is removed, a link is never followed),
                // reading and writing, not shared
    kContinue,  // an existing plain file, reading and writing, not shared: a download taken up
                // where it stopped; anything else under the name is refused (kNotAPlainFile)
    kAppend,    // writing at the end of an existing plain file, or of a new one made in place of
                // whatever else had the name: a log
  };
  enum class Origin { kBeginning, kCurrent, kEnd };

  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  // Opens `path`; returns 0 or the platform's error code.
  static constexpr int kNotAPlainFile = -2;
  int Open(const std::string& path, Access access);
  bool IsOpen() const;
  std::intptr_t Native() const { return handle_; }

  // Bytes read or written, or -1 on an error.
  std::int64_t Read(void* buffer, std::size_t count);
  std::int64_t Write(const void* buffer, std::size_t count);
  // The new position, or -1 on an error.
  std::int64_t Seek(std::int64_t offset, Origin origin);

 private:
  void Close();
  std::intptr_t handle_ = -1;
};

inline constexpr const char* kNotAPlainFileMessage =
    "not a regular file of its own (a link, a pipe or a device stands under its name)";

// The platform's text for an error code (kNotAPlainFile included).
std::string ErrorMessage(int error_code);
// The platform's symbolic name for an error code ("ENOSPC", "ERROR_DISK_FULL"); empty when it has
// none (kNotAPlainFile, a code it does not name).
std::string ErrorName(int error_code);

// The calling thread's last error code (errno, GetLastError), read right after a call failed.
int LastErrorCode();

// What an error code means for a file the update writes, so that a person can be told in words.
enum class FileErrorKind {
  kNoSpace,       // the disk or the quota is full
  kNoPermission,  // the user may not write there
  kReadOnlyDisk,
  kNameTooLong,
  kNotAFolder,  // a file stands where a folder is needed
  kIsAFolder,   // a folder stands where a file is needed
  kInUse,       // another program holds the file open (the running game, say)
  kNotFound,
  kNotAPlainFile,  // a link, a pipe or a device stands under the name (FileHandle::kNotAPlainFile)
  kOther,
};
FileErrorKind ClassifyFileError(int error_code);

// What takes a file's content, a piece at a time.
using ReadConsumer = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

// Feeds the whole content of the file to `consume` in pieces of at most 1 GiB, in order, reading
// ahead sequentially
// and sharing the file with readers and writers. False when the file cannot be opened or read
// whole; `consume` may have seen a part by then.
bool ReadFileSequentially(const std::string& path, const ReadConsumer& consume);

// Reads whole files as ReadFileSequentially does, each opened from its folder, which stays open
// for the next file from it: a scan reads folder by folder, and a name looked up from its folder
// costs the system a fraction of the walk of a whole path from the root. The folders must stay in
// place while the object lives (one pass of a scan). Where the system has no such call, each file
// is opened by its whole path. One thread.
class FolderReader {
 public:
  FolderReader() = default;
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  bool ReadSequentially(const std::string& path, const ReadConsumer& consume);

 private:
  std::string folder_;
  std::intptr_t handle_ = -1;
};

}  // namespace tolvane::platform
