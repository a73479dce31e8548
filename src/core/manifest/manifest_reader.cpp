#include "manifest/manifest_reader.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "manifest/game_paths.h"
#include "texts/failure_reasons.h"
#include "util/errors.h"
#include "util/misc.h"

namespace tolvane {

// Lines of the open file: a line ends at LF; CR bytes are dropped; Ctrl-Z ends the file. Each line
// comes trimmed of the control characters and blanks (codes 0 to 32) at both ends.
class ManifestReader::LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}

  bool Next(std::string& line) {
    line.clear();
    bool any = false;
    while (!at_end_) {
      if (position_ == filled_ && !Refill()) break;
      const char c = buffer_[position_++];
      any = true;
      if (c == '\x1a') {
        at_end_ = true;
        break;
      }
      if (c == '\n') break;
      if (c != '\r') line += c;
      if (line.size() > kMaxLineLength)
        throw ERunFailure(reasons::ManifestLineTooLong(kMaxLineLength));
    }
    Trim(line);
    return any;
  }

 private:
  bool Refill() {
    filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    position_ = 0;
    if (filled_ == 0) at_end_ = true;
    return filled_ > 0;
  }

  static void Trim(std::string& line) {
    const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t end = line.size();
    while (end > 0 && is_blank(line[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && is_blank(line[begin])) ++begin;
    line = line.substr(begin, end - begin);
  }

  std::FILE* file_;
  char buffer_[64 * 1024];
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  bool at_end_ = false;
};

ManifestReader::ManifestReader(std::string file_name) : file_name_(std::move(file_name)) {}

ManifestReader::LineReader ManifestReader::OpenFromStart() {
  file_.reset(std::fopen(file_name_.c_str(), "rb"));
  if (!file_) throw EInOutError(errno);
  return LineReader(file_.get());
}

// A section counts only when its closing tag is there: a manifest cut off inside a section reads
// that section as missing, so a half-transferred list is never taken for the whole one.
bool ManifestReader::VisitSection(std::string_view name,
                                  const std::function<void(std::string& line)>& visit) {
  const std::string opening = "[" + std::string(name) + "]";
  const std::string closing = "[/" + std::string(name) + "]";
  LineReader reader = OpenFromStart();
  std::string line;
  std::size_t count = 0;
  bool inside = false;
  while (reader.Next(line)) {
    if (!inside) {
      inside = line == opening;
    } else if (line == closing) {
      return true;
    } else if (!line.empty()) {
      if (count++ == kMaxSectionLines) {
        throw ERunFailure(reasons::ManifestSectionTooLong(std::string(name), kMaxSectionLines));
      }
      visit(line);
    }
  }
  return false;
}

std::vector<std::string> ManifestReader::ReadSection(std::string_view name) {
  std::vector<std::string> lines;
  const bool closed = VisitSection(name, [&lines](std::string& line) { lines.push_back(line); });
  if (!closed || lines.empty()) return {std::string(kMissingSection)};
  return lines;
}

std::size_t ManifestReader::CountLines(std::string_view name) {
  std::size_t count = 0;
  return VisitSection(name, [&count](std::string&) { ++count; }) ? count : 0;
}

void ManifestReader::ReadFiles(
    std::string_view name, std::size_t batch,
    const std::function<void(std::vector<manifest::FileLine>&& lines)>& take) {
  if (CountLines(name) == 0) return;
  std::vector<manifest::FileLine> lines;
  lines.reserve(batch);
  VisitSection(name, [&](std::string& text) {
    manifest::FileLine line{.text = {}, .entry = manifest::ParseFileLine(text)};
    const std::optional<manifest::FileEntry>& entry = line.entry;
    if (!entry || !entry->download_size || LeavesGameFolder(entry->path)) line.text = text;
    lines.push_back(std::move(line));
    if (lines.size() == batch) {
      take(std::move(lines));
      lines.clear();
      lines.reserve(batch);
    }
  });
  if (!lines.empty()) take(std::move(lines));
}

// Only the first section of a name is read, so only its closing counts; what a section holds is
// never taken for a tag.
std::optional<Reason> ManifestReader::ShapeProblem(const std::vector<std::string_view>& known) {
  LineReader reader = OpenFromStart();
  std::vector<std::string> seen;
  std::string line;
  std::string open;    // the section the line is in, or nothing
  bool first = false;  // it is the first section of its name
  while (reader.Next(line)) {
    if (!open.empty()) {
      if (line == "[/" + open + "]") open.clear();
      continue;
    }
    if (line.size() < 3 || line.front() != '[' || line.back() != ']' || line[1] == '/') continue;
    open = line.substr(1, line.size() - 2);
    if (std::find(known.begin(), known.end(), open) == known.end()) {
      return reasons::ManifestSectionUnknown(open);
    }
    first = std::find(seen.begin(), seen.end(), open) == seen.end();
    if (first) seen.push_back(open);
  }
  if (!open.empty() && first) return reasons::ManifestSectionUnclosed(open);
  return std::nullopt;
}

std::vector<manifest::FileLine> ManifestReader::ReadFiles(std::string_view name) {
  const std::vector<std::string> lines = ReadSection(name);
  if (lines.front() == kMissingSection) return {};
  return manifest::ParseFileLines(lines);
}

std::string ManifestReader::ReadValue(std::string_view name, std::string_view key) {
  const std::string opening = "[" + std::string(name) + "]";
  const std::string closing = "[/" + std::string(name) + "]";
  LineReader reader = OpenFromStart();
  std::string line;
  bool inside = false;
  std::optional<std::string> value;
  while (reader.Next(line)) {
    if (!inside) {
      inside = line == opening;
      continue;
    }
    if (line.empty()) continue;
    // A line of only "|" has no key; it is passed over like an empty line.
    const std::vector<std::string> fields = SplitFields(line, "|");
    if (!value && !fields.empty() && fields.back() == key) value = fields.front();
    if (line == closing) return value.value_or(std::string());
  }
  return {};
}

}  // namespace tolvane
