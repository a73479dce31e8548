#pragma once
// Whole-file reads and crash-safe whole-file writes, for the small text files the system rewrites
// (settings, option files, the hosts file).

#include <string>
#include <string_view>

namespace tolvane {

// Reads the file's bytes into `out`; false when it cannot be opened or read, or is not a regular
// file (a pipe under the name is not waited on).
bool ReadWholeFile(const std::string& path, std::string& out);

// Makes the file anew (whatever had the name, a link included, is replaced, never written
// through) and writes `content`; false when any step fails.
bool WriteWholeFile(const std::string& path, std::string_view content);

// Writes `content` to a file beside `path` and then moves it over `path`, so that a crash leaves
// either the old file or the new one. False (and no file left behind) when any step fails; then
// `error_code`, when given, holds the platform's code of the step that failed.
bool ReplaceFileContent(const std::string& path, std::string_view content,
                        int* error_code = nullptr);

}  // namespace tolvane
