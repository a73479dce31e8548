#pragma once
// The log that support asks a player for: one block of lines per update run, appended to
// "updates.log" in the user's state folder and rotated at about 1 MiB (two older files kept, .1
// and .2). Writing it never fails a run: a log that cannot be written is left out. Any thread; one
// run writes at a time.

#include <cstdint>
#include <string>

namespace tolvane {

class RunLog {
 public:
  static constexpr std::uintmax_t kRotateAt = 1024 * 1024;
  static constexpr const char* kFileName = "updates.log";

  // `folder`: where the log lies; empty: the user's state folder.
  explicit RunLog(std::string folder = {});

  // The folder and the file, as platform names (empty when the system names no state folder).
  const std::string& Folder() const { return folder_; }
  std::string FilePath() const;

  // Appends `text` (UTF-8, whole lines) to the log, rotating it first when it is full.
  void Append(const std::string& text) const;

 private:
  std::string folder_;
};

// The moment a block of the log begins: "2026-12-14 22:40:05 UTC".
std::string LogTimestamp();

// The block of the log for one download outside an update run (the full client archive): its
// URL, each try that was repeated and why, and how it ended. Texts are UTF-8, but for the reason
// of a retry, which is Windows-1251 like every reason.
class DownloadLogBlock {
 public:
  DownloadLogBlock(const std::string& what, const std::string& url);
  void Retry(const std::string& url, const std::string& why);
  // Appends the whole block to `log`, ending with `how`.
  void End(const RunLog& log, const std::string& how);

 private:
  std::string text_;
};

}  // namespace tolvane
