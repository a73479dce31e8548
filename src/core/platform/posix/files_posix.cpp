/*
 * Looks up, creates, copies, renames and removes files and folders by path, partly with POSIX
 * calls and partly with std::filesystem in its error_code form. Failures come back as a value:
 * false, nullopt, an empty result or an errno number. The functions hold no state of their own,
 * but relative paths depend on the process's working directory, which ChangeDirectory moves for
 * all threads. Each call resolves its path anew, so an answer can be out of date by the next call.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace tolvane::platform {

namespace fs = std::filesystem;

std::string CurrentDirectory() {
  std::error_code error;
  std::string path = fs::current_path(error).string();
  return error ? std::string() : path;
}

int ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// stat follows links, so a link to a folder counts as one; a dangling link is neither a file nor a
// folder here.
bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsPlainFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<FileStamp> ReadFileStamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const auto nanoseconds = [](const timespec& time) {
    // Widened before multiplying; 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
  };
  return FileStamp{.size = static_cast<std::uint64_t>(info.st_size),
                   .modified = nanoseconds(info.st_mtim),
                   .changed = nanoseconds(info.st_ctim),
                   .volume = static_cast<std::uint64_t>(info.st_dev),
                   .file = static_cast<std::uint64_t>(info.st_ino)};
}

bool CreateDirectories(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // create_directories also returns false for a folder that already exists, so the outcome is
  // checked instead.
  return DirectoryExists(path);
}

// The two paths must name different files, since the target is removed before the source is read.
// A failed copy does not bring the old target back.
bool CopyFileOnto(const std::string& source, const std::string& target) {
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) return false;
  std::error_code error;
  return fs::copy_file(source, target, fs::copy_options::none, error) && !error;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// Replaces an existing target in one step; fails across file systems.
bool RenameOnto(const std::string& source, const std::string& target) {
  return ::rename(source.c_str(), target.c_str()) == 0;
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  // The owner's write bit plays the part of the read-only attribute, also for root.
  return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool MarkExecutable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const mode_t readable = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  // Each read bit moves two places down to its execute bit: 0640 gives 0440 >> 2 = 0110, so the
  // mode becomes 0750.
  return ::chmod(path.c_str(), (info.st_mode & 07777) | (readable >> 2)) == 0;
}

bool CopyModeAndOwner(const std::string& model, const std::string& path) {
  struct stat info {};
  if (::stat(model.c_str(), &info) != 0) return false;
  // Only root may give a file away; for anyone else the owner is already the one writing it.
  if (::chown(path.c_str(), info.st_uid, info.st_gid) != 0 && errno != EPERM) return false;
  // Comes after chown, which can clear the set-user-ID and set-group-ID bits.
  return ::chmod(path.c_str(), info.st_mode & 07777) == 0;
}

std::optional<std::uint64_t> FreeDiskSpace(const std::string& folder) {
  struct statvfs volume {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &volume) != 0) return std::nullopt;
  // f_bavail counts blocks open to unprivileged users, in units of f_frsize.
  return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

std::vector<std::string> ListFolder(const std::string& folder,
                                    const std::function<bool(std::string_view)>& keep) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    // `keep` sees a view into the directory entry, valid only during the call; the list stores a
    // copy.
    if (name != "." && name != ".." && (!keep || keep(name))) names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

void RemoveTreeSilently(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

}  // namespace tolvane::platform
