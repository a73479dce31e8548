#include "log/run_log.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/desktop.h"
#include "platform/file_handle.h"
#include "platform/path.h"
#include "texts/log_texts.h"
#include "util/cp1251.h"
#include "util/local_path.h"
#include "util/printable.h"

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
  // Appended only to a plain file of ours; a link or a pipe planted under the name is replaced.
  platform::FileHandle out;
  if (out.Open(FilePath(), platform::FileHandle::Access::kAppend) == 0) {
    const std::string lines = Printable(text, LineBreaks::kKept);
    out.Write(lines.data(), lines.size());
  }
}

std::string LogTimestamp() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(now - day);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02u %02d:%02d:%02d UTC", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()));
  return stamp;
}

DownloadLogBlock::DownloadLogBlock(const std::string& what, const std::string& url)
    : text_(texts::DownloadLogStart(LogTimestamp(), what, WithoutCredentials(url))) {}

void DownloadLogBlock::Retry(const std::string& url, const std::string& why) {
  text_ += texts::LogRetryLine(WithoutCredentials(url) + ": " + Cp1251ToUtf8(why));
}

void DownloadLogBlock::End(const RunLog& log, const std::string& how) {
  log.Append(text_ + texts::LogOutcomeLine(how));
}

}  // namespace tolvane
