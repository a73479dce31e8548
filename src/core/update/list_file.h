#pragma once
// Reader of the update manifest `files.lst`. Each query reads the file from its first line; the
// reader builds no index and caches nothing. Used on the update worker thread.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class TListFile {
 public:
  // The marker a query gives for a section that is missing, unclosed or empty.
  static constexpr std::string_view kMissingSection = "FAIL";

  explicit TListFile(std::string file_name);

  // The section's non-empty lines, trimmed, in file order; "FAIL" alone when it has none.
  // Throws EInOutError when the file cannot be opened.
  std::vector<std::string> ReadSection(std::string_view name);

  // Field 0 of the section's first line whose first field is `key`; empty text when none.
  // Throws EInOutError when the file cannot be opened.
  std::string ReadValue(std::string_view name, std::string_view key);

 private:
  class LineReader;
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  LineReader OpenFromStart();

  std::string file_name_;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace tolvane
