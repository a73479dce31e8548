#pragma once
// The lines of a manifest as values: a file line ("path|digest|size": the files sections and
// `self`) and a hosts line ("address|host"), read from their text and written back. Fields are
// counted from the end of a line (empty ones dropped), so further fields in front are ignored.
// Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::manifest {

// One file of the published tree. Texts are Windows-1251, as the manifest holds them.
struct FileEntry {
  std::string path;    // relative to the game folder, "\" between folders
  std::string digest;  // MD5 of the installed content: 32 lowercase hexadecimal digits
  // The bytes of the file's download, `<path>.bz2` (not of the installed file): the file gauge's
  // maximum and the most a download may bring. Nothing when the line's size is not a number.
  std::optional<std::int64_t> download_size;

  // The line as the publisher writes it: "path|digest|size".
  std::string Line() const;
};

// A line of a files section as read: its text, quoted by the reasons that refuse it, its entry,
// when it has the three fields a file line needs, and where it begins in the manifest's file.
struct FileLine {
  std::string text;
  std::optional<FileEntry> entry;
  std::int64_t offset = -1;  // -1: not read from a file
};

// The file a line names; nothing when it has fewer than three fields.
std::optional<FileEntry> ParseFileLine(std::string_view line);
std::vector<FileLine> ParseFileLines(const std::vector<std::string>& lines);

// A host name the hosts step maps to an address (neither is checked here).
struct HostEntry {
  std::string address;
  std::string host;

  std::string Line() const;  // "address|host"
};

// The address and host a line names; nothing when it has fewer than two fields.
std::optional<HostEntry> ParseHostLine(std::string_view line);

}  // namespace tolvane::manifest
