#pragma once
// The file-by-file steps of an update run as its status line tells them ("Проверяю data\a.pak"):
// which step begins for which file. Both of tolvane-sync's outputs tell them apart from the
// other statuses.

#include <cstddef>
#include <optional>
#include <string>

namespace tolvane::sync {

enum class FileStep : std::size_t { kChecking, kDownloading, kExtracting };
inline constexpr std::size_t kFileSteps = 3;

struct FileStepStatus {
  FileStep step;
  std::string file;  // as the status names it (Windows-1251)
};

// The step that `status` (Windows-1251) begins; nothing for any other status.
std::optional<FileStepStatus> FileStepOf(const std::string& status);
// The step's name in the JSON output: "checking", "downloading", "extracting".
const char* FileStepName(FileStep step);

}  // namespace tolvane::sync
