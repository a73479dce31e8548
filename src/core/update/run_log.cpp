#include "update/run_log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/desktop.h"
#include "platform/path.h"

namespace tolvane {

namespace fs = std::filesystem;

RunLog::RunLog(std::string folder)
    : folder_(folder.empty() ? platform::UserStateFolder() : std::move(folder)) {}

std::string RunLog::FilePath() const {
  return folder_.empty() ? std::string() : folder_ + platform::kPathSeparator + kFileName;
}

void RunLog::Append(const std::string& text) const {
  if (folder_.empty()) return;
  // Every step may fail on a folder that cannot be made or written; the log is then left out, and
  // the run it describes goes on unaffected.
  std::error_code error;
  fs::create_directories(folder_, error);
  const fs::path file = FilePath();
  const std::uintmax_t size = fs::file_size(file, error);
  if (!error && size + text.size() > kRotateAt) {
    const fs::path older = FilePath() + ".1";
    fs::rename(older, FilePath() + ".2", error);
    fs::rename(file, older, error);
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << text;
}

std::string WithoutCredentials(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t host = scheme + 3;
  const std::size_t path = url.find('/', host);
  const std::size_t at = url.rfind('@', path == std::string::npos ? url.size() : path);
  if (at == std::string::npos || at < host) return url;
  return url.substr(0, host) + url.substr(at + 1);
}

}  // namespace tolvane
