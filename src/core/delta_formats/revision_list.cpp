#include "delta_formats/revision_list.h"

#include <utility>

namespace tolvane::manifest {
namespace {

bool Refuse(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

std::vector<std::string_view> FieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t bar; (bar = line.find('|')) != std::string_view::npos;) {
    fields.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  fields.push_back(line);
  return fields;
}

}  // namespace

std::string RevisionListHead(std::string_view header, std::int32_t revision) {
  return std::string(header) + "\nRev|" + std::to_string(revision) + "\n";
}

bool ReadRevisionList(std::string_view text, std::string_view header, std::string_view kind,
                      std::size_t max_bytes, std::int32_t& revision, const ListLineReader& line,
                      std::string* why) {
  const std::string name(kind);
  if (text.size() > max_bytes) return Refuse(why, "longer than a " + name + " can be");
  std::size_t line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return Refuse(why, "its last line is cut short");
    std::string_view current = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
    ++line_number;
    if (line_number == 1) {
      if (current != header) return Refuse(why, "not a " + name + " of this format");
    } else if (line_number == 2) {
      if (!current.starts_with("Rev|") || !ReadListNumber(current.substr(4), revision)) {
        return Refuse(why, "its revision line does not read");
      }
    } else if (const char* fault = line(FieldsOf(current))) {
      return Refuse(why, fault);
    }
  }
  if (line_number < 2) return Refuse(why, "cut short before its revision");
  return true;
}

}  // namespace tolvane::manifest
