#pragma once
// File-system facilities the core relies on. Paths are the platform's own file names (bytes as they
// stand); callers turn manifest and settings paths into such names first. Safe on any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

// The process's current directory, without a trailing separator.
std::string CurrentDirectory();

// Makes `path` the process's current directory. Returns 0, or the platform's error code.
int ChangeDirectory(const std::string& path);

// True when `path` names an existing file that is not a directory.
bool FileExists(const std::string& path);

bool DirectoryExists(const std::string& path);

// True when `path` itself (not what a link there points to) is a regular file with no other name:
// a file of ours that may be taken up or appended to.
bool IsPlainFile(const std::string& path);

// True when `path` itself is a link (a symbolic link; on Windows any reparse point, a junction
// too): a name the program must not write through, whatever it points to.
bool IsLink(const std::string& path);

// What tells that a file's content may have changed without reading it: its size, its
// modification time, the time its entry last changed (which no program can set back, as tar,
// rsync -t and cp -p set the modification time back) and the file's identity on its volume (a
// copy or a file renamed over it is another file). Times in nanoseconds since the Unix epoch.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file `path` names (a link is followed); nothing when it cannot be looked at.
std::optional<FileStamp> ReadFileStamp(const std::string& path);

// Creates the directory and every missing parent; true when it exists afterwards.
bool CreateDirectories(const std::string& path);

// Copies `source` onto `target`, replacing a file that is there (a link there is replaced, never
// written through).
bool CopyFileOnto(const std::string& source, const std::string& target);

bool RemoveFile(const std::string& path);

// Moves `source` over `target` in one step: a reader sees the old file or the new one, never a mix.
bool RenameOnto(const std::string& source, const std::string& target);

// True when the file exists and is marked read-only (write permission or attribute cleared).
bool IsReadOnlyFile(const std::string& path);

// Lets the file be started as a program, as an installed updater must be (execute bits beside
// the read bits on Linux; nothing to do on Windows). False when the system refused.
bool MarkExecutable(const std::string& path);

// Gives `path` the permissions and owner of `model` (a rewritten system file keeps them; on
// Windows the folder's inherited rights apply, and nothing is done). A change of owner that the
// user may not make is skipped; false when the permissions could not be set.
bool CopyModeAndOwner(const std::string& model, const std::string& path);

// The bytes the user may still write on the volume that holds `folder` (empty: the current
// folder); nothing when the system cannot tell.
std::optional<std::uint64_t> FreeDiskSpace(const std::string& folder);

// The names of the entries of `folder` (not "." and ".."); empty when it cannot be read.
// Only the names `keep` takes, when given: a folder of thousands of files costs no string each.
std::vector<std::string> ListFolder(const std::string& folder,
                                    const std::function<bool(std::string_view)>& keep = {});

// Removes a folder and everything below it; failures are not reported.
void RemoveTreeSilently(const std::string& path);

}  // namespace tolvane::platform
