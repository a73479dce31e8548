#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/files.h"

namespace tolvane::platform {

std::string CurrentDirectory() {
  // Asked with no buffer, the call counts the ending NUL; the second call does not. "C:\Games"
  // gives 9 and then 8, so the resize drops the NUL.
  const DWORD length = ::GetCurrentDirectoryA(0, nullptr);
  if (length == 0) return {};
  std::string path(length, '\0');
  const DWORD written = ::GetCurrentDirectoryA(length, path.data());
  path.resize(written);
  return path;
}

int ChangeDirectory(const std::string& path) {
  return ::SetCurrentDirectoryA(path.c_str()) ? 0 : static_cast<int>(::GetLastError());
}

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  // A path that cannot be queried, for lack of rights for instance, also counts as not existing.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsPlainFile(const std::string& path) {
  // The name itself is opened, not what a link there points to; no access is asked for.
  const HANDLE file =
      ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return known && (info.dwFileAttributes & kNotPlain) == 0 && info.nNumberOfLinks == 1;
}

bool IsLink(const std::string& path) {
  // The attributes are the name's own: a reparse point is not followed by this call.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<FileStamp> ReadFileStamp(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0 &&
                     ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times) != 0;
  ::CloseHandle(file);
  if (!known) return std::nullopt;
  // FILETIME counts 100 ns from 1601.
  constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
  const auto nanoseconds = [](std::int64_t ticks) { return (ticks - kFrom1601To1970) * 100; };
  const auto joined = [](DWORD high, DWORD low) {
    return static_cast<std::uint64_t>(high) << 32 | low;
  };
  return FileStamp{.size = joined(info.nFileSizeHigh, info.nFileSizeLow),
                   .modified = nanoseconds(times.LastWriteTime.QuadPart),
                   .changed = nanoseconds(times.ChangeTime.QuadPart),
                   .volume = info.dwVolumeSerialNumber,
                   .file = joined(info.nFileIndexHigh, info.nFileIndexLow)};
}

bool CreateDirectories(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return !path.empty();
  // Starting at size - 2 passes over a trailing separator. "C:\a\b\" finds the one at 4 and
  // recurses with "C:\a"; there the one at 2 follows the colon, so the drive root is not created.
  const std::size_t last = path.find_last_of("\\/", path.size() - 2);
  if (last != std::string::npos && last > 0 && path[last - 1] != ':') {
    CreateDirectories(path.substr(0, last));
  }
  ::CreateDirectoryA(path.c_str(), nullptr);
  // The folder's presence decides, not the call's result, so one that somebody else made in the
  // meantime is a success.
  return DirectoryExists(path);
}

bool CopyFileOnto(const std::string& source, const std::string& target) {
  // Removing the target first means a link under that name is replaced, not written through. If
  // the copy then fails, the old target is already gone.
  if (!::DeleteFileA(target.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  // TRUE makes the copy fail if the name has been taken again since the delete.
  return ::CopyFileA(source.c_str(), target.c_str(), TRUE) != 0;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

bool RenameOnto(const std::string& source, const std::string& target) {
  // Without MOVEFILE_COPY_ALLOWED a file is not moved to another volume: that fails instead of
  // becoming a copy.
  return ::MoveFileExA(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Windows has no execute bit to set, so there is nothing that could fail.
bool MarkExecutable(const std::string&) { return true; }

bool CopyModeAndOwner(const std::string&, const std::string&) { return true; }

std::optional<std::uint64_t> FreeDiskSpace(const std::string& folder) {
  ULARGE_INTEGER available{};
  // This output is what the calling user may still use, which a quota can make less than the
  // disk's free space.
  if (!::GetDiskFreeSpaceExA(folder.empty() ? "." : folder.c_str(), &available, nullptr, nullptr)) {
    return std::nullopt;
  }
  return available.QuadPart;
}

std::vector<std::string> ListFolder(const std::string& folder,
                                    const std::function<bool(std::string_view)>& keep) {
  std::vector<std::string> names;
  std::string pattern = folder.empty() ? std::string(".") : folder;
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA((pattern + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string_view name = found.cFileName;
    if (name != "." && name != ".." && (!keep || keep(name))) names.emplace_back(name);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return names;
}

void RemoveTreeSilently(const std::string& path) {
  // The shell wants a list of names ended by an empty name, hence the two NULs.
  std::vector<char> source(path.begin(), path.end());
  source.push_back('\0');
  source.push_back('\0');
  SHFILEOPSTRUCTA operation{};
  operation.hwnd = nullptr;
  operation.wFunc = FO_DELETE;
  operation.pFrom = source.data();
  operation.pTo = nullptr;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;  // 0x14: no recycle bin, no questions
  ::SHFileOperationA(&operation);
}

}  // namespace tolvane::platform
