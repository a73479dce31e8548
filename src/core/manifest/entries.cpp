#include "manifest/entries.h"

#include "util/integer.h"
#include "util/misc.h"

namespace tolvane::manifest {

std::string FileEntry::Line() const {
  return path + "|" + digest + "|" + (download_size ? std::to_string(*download_size) : "");
}

// A scan reads every line of a manifest of any size: its fields are not copied until they are
// the entry's.
std::optional<FileEntry> ParseFileLine(std::string_view line) {
  std::array<std::string_view, 3> fields;
  if (!LastFields(line, '|', fields)) return std::nullopt;
  return FileEntry{.path = std::string(fields[2]),
                   .digest = std::string(fields[1]),
                   .download_size = ParseInteger64(fields[0])};
}

std::vector<FileLine> ParseFileLines(const std::vector<std::string>& lines) {
  std::vector<FileLine> parsed;
  parsed.reserve(lines.size());
  // A line that does not parse keeps its place, with its text and no entry.
  for (const std::string& line : lines) parsed.push_back({line, ParseFileLine(line)});
  return parsed;
}

std::string HostEntry::Line() const { return address + "|" + host; }

std::optional<HostEntry> ParseHostLine(std::string_view line) {
  std::vector<std::string> fields = SplitFields(line, "|");
  // The size test guards the two accesses below.
  if (fields.size() < 2) return std::nullopt;
  return HostEntry{.address = std::move(fields[1]), .host = std::move(fields[0])};
}

}  // namespace tolvane::manifest
