/*
 * Recognises a file step by matching the start of a status text against known prefixes, and gives
 * the rest of the text as the file name.
 */
#include "sync/file_steps.h"

#include <array>

#include "texts/status_texts.h"

namespace tolvane::sync {

std::optional<FileStepStatus> FileStepOf(const std::string& status) {
  // In the order of FileStep, since the index found is cast to it.
  static const std::array<const std::string*, kFileSteps> kStarts = {
      &texts::kChecking, &texts::kDownloading, &texts::kExtracting};
  // "Проверяю файлы..." begins the scan, not a file's check.
  if (status == texts::kCheckingFiles) return std::nullopt;
  for (std::size_t step = 0; step < kStarts.size(); ++step) {
    const std::string& start = *kStarts[step];
    // A status that is only the prefix names no file and is passed over.
    if (status.size() > start.size() && status.compare(0, start.size(), start) == 0) {
      return FileStepStatus{static_cast<FileStep>(step), status.substr(start.size())};
    }
  }
  return std::nullopt;
}

const char* FileStepName(FileStep step) {
  switch (step) {
    case FileStep::kChecking:
      return "checking";
    case FileStep::kDownloading:
      return "downloading";
    case FileStep::kExtracting:
      return "extracting";
  }
  return "";
}

}  // namespace tolvane::sync
