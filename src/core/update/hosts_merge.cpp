/*
 * Builds the new hosts text in memory: the old text is cut into trimmed lines, the entries are
 * held against them one by one, and those without a mapping go into a block joined on after the
 * old lines. Old lines are disabled with '#', not deleted.
 */
#include "update/hosts_merge.h"

#include "util/misc.h"

namespace tolvane {
namespace {

constexpr const char* kOpeningMarker = "#-------- Added by Tolvane Updater --------";
constexpr const char* kClosingMarker = "#-----------------";

std::string Trimmed(std::string_view line) {
  // The limit of 32 also takes the CR of a CR LF ending, which would otherwise be doubled when the
  // text is joined again.
  const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

std::vector<std::string> TrimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(Trimmed(text.substr(begin, end - begin)));
    // Steps over the newline, so "a\nb\n" gives two lines and no empty third one.
    begin = end + 1;
  }
  return lines;
}

bool Mentions(const std::string& line, const std::string& text) {
  return SearchText(1, line, text) != 0;
}

}  // namespace

std::optional<std::string> MergeHostsEntries(std::string_view hosts_text,
                                             const std::vector<std::string>& entries) {
  std::vector<std::string> lines = TrimmedLines(hosts_text);
  std::vector<std::string> block = {kOpeningMarker};
  for (const std::string& entry : entries) {
    const std::vector<std::string> fields = SplitFields(entry, "|");
    const std::string& host = FieldAt(fields, 0);
    const std::string& address = FieldAt(fields, 1);
    bool present = false;
    for (std::string& line : lines) {
      if (!Mentions(line, host) || line.front() == '#') continue;
      present = Mentions(line, address + "\t") || Mentions(line, address + " ");
      if (!present) line = "#" + line;
    }
    if (!present) block.push_back(address + "\t" + host);
  }
  block.push_back(kClosingMarker);
  // Two lines are the markers alone: no entry was added, and the caller leaves the file as it is.
  if (block.size() <= 2) return std::nullopt;

  std::string text;
  for (const std::vector<std::string>* part : {&lines, &block}) {
    for (const std::string& line : *part) text += line + "\r\n";
  }
  return text;
}

}  // namespace tolvane
