#include "util/file_io.h"

#include <cstddef>
#include <cstdint>

#include "platform/file_handle.h"
#include "platform/files.h"

namespace tolvane {

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  platform::FileHandle file;
  if (file.Open(path, platform::FileHandle::Access::kRead) != 0) return false;
  char buffer[64 * 1024];
  for (;;) {
    const std::int64_t count = file.Read(buffer, sizeof buffer);
    // `out` keeps what was read before the failure, so callers must check the result.
    if (count < 0) return false;
    if (count == 0) return true;
    out.append(buffer, static_cast<std::size_t>(count));
  }
}

bool WriteWholeFile(const std::string& path, std::string_view content) {
  platform::FileHandle file;
  if (file.Open(path, platform::FileHandle::Access::kCreate) != 0) return false;
  // A short write counts as a failure too.
  return file.Write(content.data(), content.size()) == static_cast<std::int64_t>(content.size());
}

bool ReplaceFileContent(const std::string& path, std::string_view content, int* error_code) {
  const std::string temporary = path + ".tmp";
  if (WriteWholeFile(temporary, content) && platform::RenameOnto(temporary, path)) return true;
  const int error = platform::LastErrorCode();
  platform::RemoveFile(temporary);
  if (error_code != nullptr) *error_code = error;
  return false;
}

}  // namespace tolvane
