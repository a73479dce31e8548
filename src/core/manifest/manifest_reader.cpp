#include "manifest/manifest_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "manifest/game_paths.h"
#include "manifest/manifest.h"
#include "texts/failure_reasons.h"
#include "util/errors.h"
#include "util/misc.h"

namespace tolvane {

// Lines of the open file: a line ends at LF; CR bytes are dropped; Ctrl-Z ends the file. Each line
// comes trimmed of the control characters and blanks (codes 0 to 32) at both ends.
class ManifestReader::LineReader {
 public:
  // Reads from `offset`, the file's place at the start of a line.
  LineReader(std::unique_ptr<std::FILE, FileCloser> file, std::int64_t offset)
      : file_(std::move(file)), offset_(offset) {}

  // Where the next line begins.
  std::int64_t Offset() const { return offset_ + static_cast<std::int64_t>(position_); }

  // Copies a run of bytes up to the next LF or Ctrl-Z at a time: a manifest of a million lines is
  // read a few times a run.
  bool Next(std::string& line) {
    if (NextInBuffer(line)) return true;
    line.clear();
    bool any = false;
    while (!at_end_) {
      if (position_ == filled_ && !Refill()) break;
      any = true;
      const char* start = buffer_ + position_;
      const std::size_t left = filled_ - position_;
      const char* newline = static_cast<const char*>(std::memchr(start, '\n', left));
      std::size_t run = newline ? static_cast<std::size_t>(newline - start) : left;
      const bool stop = ctrl_z_ != nullptr && ctrl_z_ - start <= static_cast<std::ptrdiff_t>(run);
      if (stop) run = static_cast<std::size_t>(ctrl_z_ - start);
      Append(line, start, run);
      position_ += run;
      if (stop) {
        at_end_ = true;
        break;
      }
      if (newline) {
        ++position_;
        break;
      }
    }
    Trim(line);
    return any;
  }

 private:
  // The common line, whole in the buffer, short, with no CR but at its ends (which the trim takes
  // anyway): copied once, already trimmed. False, with nothing taken, for any other.
  bool NextInBuffer(std::string& line) {
    const char* start = buffer_ + position_;
    const std::size_t left = filled_ - position_;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', left));
    if (newline == nullptr || (ctrl_z_ != nullptr && ctrl_z_ < newline) ||
        static_cast<std::size_t>(newline - start) > kMaxLineLength) {
      return false;
    }
    const char* begin = start;
    const char* end = newline;
    while (end > begin && static_cast<unsigned char>(end[-1]) <= 32) --end;
    while (begin < end && static_cast<unsigned char>(*begin) <= 32) ++begin;
    if (std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)) != nullptr) return false;
    line.assign(begin, end);
    position_ += static_cast<std::size_t>(newline - start) + 1;
    return true;
  }

  bool Refill() {
    offset_ += static_cast<std::int64_t>(filled_);
    filled_ = std::fread(buffer_, 1, sizeof buffer_, file_.get());
    position_ = 0;
    ctrl_z_ = static_cast<const char*>(std::memchr(buffer_, '\x1a', filled_));
    if (filled_ == 0) at_end_ = true;
    return filled_ > 0;
  }

  // Appends the bytes without their CRs, within the line bound.
  static void Append(std::string& line, const char* bytes, std::size_t count) {
    for (const char* end = bytes + count; bytes < end;) {
      const char* cr = static_cast<const char*>(std::memchr(bytes, '\r', end - bytes));
      const char* piece_end = cr ? cr : end;
      line.append(bytes, piece_end);
      bytes = cr ? cr + 1 : end;
    }
    if (line.size() > kMaxLineLength)
      throw ERunFailure(reasons::ManifestLineTooLong(kMaxLineLength));
  }

  static void Trim(std::string& line) {
    const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t end = line.size();
    while (end > 0 && is_blank(line[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && is_blank(line[begin])) ++begin;
    line.resize(end);
    line.erase(0, begin);
  }

  std::unique_ptr<std::FILE, FileCloser> file_;  // its own, so that queries may nest
  std::int64_t offset_;                          // the file's place at the buffer's start
  char buffer_[64 * 1024];
  const char* ctrl_z_ = nullptr;  // the buffer's first Ctrl-Z
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  bool at_end_ = false;
};

ManifestReader::ManifestReader(std::string file_name) : file_name_(std::move(file_name)) {}

ManifestReader::~ManifestReader() = default;

std::unique_ptr<std::FILE, ManifestReader::FileCloser> ManifestReader::OpenFileAt(
    std::int64_t offset) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_name_.c_str(), "rb"));
  if (!file) throw EInOutError(errno);
  if (offset > 0 && std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    throw EInOutError(errno);
  }
  return file;
}

ManifestReader::LineReader ManifestReader::OpenAt(std::int64_t offset) {
  return LineReader(OpenFileAt(offset), offset);
}

std::string ManifestReader::LineAt(std::int64_t offset) {
  // Within about a buffer's reach, reading on costs less than a seek that drops the buffer.
  constexpr std::int64_t kReadOnWithin = 64 * 1024;
  if (!again_ || offset < again_->Offset() || offset - again_->Offset() > kReadOnWithin) {
    again_ = std::make_unique<LineReader>(OpenFileAt(offset), offset);
  }
  std::string line;
  while (again_->Offset() < offset) {
    if (!again_->Next(line)) throw EInOutError(EIO);
  }
  // An offset that is no line's start, as read on from here: it is read from where it is.
  if (again_->Offset() != offset) again_ = std::make_unique<LineReader>(OpenFileAt(offset), offset);
  if (!again_->Next(line)) throw EInOutError(EIO);
  return line;
}

// One pass over the file for every section a launcher reads: where the first line equal to its
// opening tag is, the lines up to its closing tag, and the first fault of the manifest's shape.
// Only the first section of a name is read, so only its closing counts; what a section holds is
// never taken for a tag.
const ManifestReader::Index& ManifestReader::Sections() {
  if (index_) return *index_;
  Index index;
  for (const std::string_view name : manifest::kSections) {
    index.places.push_back({.name = name,
                            .opening = "[" + std::string(name) + "]",
                            .closing = "[/" + std::string(name) + "]"});
  }
  LineReader reader = OpenAt(0);
  std::vector<std::string> seen;
  std::string line;
  std::string open;     // the section the line is in, for the shape, or nothing
  std::string closing;  // its closing tag
  bool first = false;   // it is the first section of its name
  while (reader.Next(line)) {
    for (SectionPlace& place : index.places) place.Take(line, reader.Offset());
    if (index.problem) continue;
    if (!open.empty()) {
      if (line == closing) open.clear();
      continue;
    }
    if (line.size() < 3 || line.front() != '[' || line.back() != ']' || line[1] == '/') continue;
    open = line.substr(1, line.size() - 2);
    closing = "[/" + open + "]";
    if (std::find(manifest::kSections.begin(), manifest::kSections.end(), open) ==
        manifest::kSections.end()) {
      index.problem = reasons::ManifestSectionUnknown(open);
      continue;
    }
    first = std::find(seen.begin(), seen.end(), open) == seen.end();
    if (first) seen.push_back(open);
  }
  if (!index.problem && !open.empty() && first) {
    index.problem = reasons::ManifestSectionUnclosed(open);
  }
  index_ = std::move(index);
  return *index_;
}

// A section counts from the first line that is its opening tag to its closing tag, whatever lies
// between: as VisitSection reads it from the start.
void ManifestReader::SectionPlace::Take(const std::string& line, std::int64_t next_line) {
  if (closed) return;
  if (begins < 0) {
    if (line == opening) begins = next_line;
  } else if (line == closing) {
    closed = true;
  } else if (!line.empty()) {
    ++lines;
  }
}

// The indexed place of the section, nothing for a name the index does not hold; throws
// ERunFailure when the section is longer than the bound.
const ManifestReader::SectionPlace* ManifestReader::PlaceWithinBounds(std::string_view name) {
  for (const SectionPlace& place : Sections().places) {
    if (place.name != name) continue;
    if (place.lines > kMaxSectionLines) {
      throw ERunFailure(reasons::ManifestSectionTooLong(std::string(name), kMaxSectionLines));
    }
    return &place;
  }
  return nullptr;
}

// A section counts only when its closing tag is there: a manifest cut off inside a section reads
// that section as missing, so a half-transferred list is never taken for the whole one. A section
// a launcher reads is found by the index; any other is looked for from the start.
bool ManifestReader::VisitSection(
    std::string_view name, const std::function<void(std::string& line, std::int64_t at)>& visit) {
  const std::string opening = "[" + std::string(name) + "]";
  const std::string closing = "[/" + std::string(name) + "]";
  const SectionPlace* place = PlaceWithinBounds(name);
  if (place && (place->begins < 0 || !place->closed)) return false;
  LineReader reader = OpenAt(place ? place->begins : 0);
  std::string line;
  std::size_t count = 0;
  bool inside = place != nullptr;
  for (std::int64_t at = reader.Offset(); reader.Next(line); at = reader.Offset()) {
    if (!inside) {
      inside = line == opening;
    } else if (line == closing) {
      return true;
    } else if (!line.empty()) {
      if (count++ == kMaxSectionLines) {
        throw ERunFailure(reasons::ManifestSectionTooLong(std::string(name), kMaxSectionLines));
      }
      visit(line, at);
    }
  }
  return false;
}

std::vector<std::string> ManifestReader::ReadSection(std::string_view name) {
  std::vector<std::string> lines;
  const bool closed =
      VisitSection(name, [&lines](std::string& line, std::int64_t) { lines.push_back(line); });
  if (!closed || lines.empty()) return {std::string(kMissingSection)};
  return lines;
}

std::size_t ManifestReader::CountLines(std::string_view name) {
  if (const SectionPlace* place = PlaceWithinBounds(name)) return place->closed ? place->lines : 0;
  std::size_t count = 0;
  return VisitSection(name, [&count](std::string&, std::int64_t) { ++count; }) ? count : 0;
}

void ManifestReader::ReadFiles(std::string_view name, std::size_t batch, const TakeFiles& take,
                               const std::function<bool(std::string_view text)>& wanted) {
  const std::size_t total = CountLines(name);
  if (total == 0) return;
  std::vector<manifest::FileLine> lines;
  lines.reserve(batch);
  VisitSection(name, [&](std::string& text, std::int64_t at) {
    if (wanted && !wanted(text)) return;
    manifest::FileLine line{.text = {}, .entry = manifest::ParseFileLine(text), .offset = at};
    const std::optional<manifest::FileEntry>& entry = line.entry;
    if (!entry || !entry->download_size || LeavesGameFolder(entry->path)) line.text = text;
    lines.push_back(std::move(line));
    if (lines.size() == batch) {
      take(total, std::move(lines));
      lines.clear();
      lines.reserve(batch);
    }
  });
  if (!lines.empty()) take(total, std::move(lines));
}

std::optional<Reason> ManifestReader::ShapeProblem() { return Sections().problem; }

std::vector<manifest::FileLine> ManifestReader::ReadFiles(std::string_view name) {
  const std::vector<std::string> lines = ReadSection(name);
  if (lines.front() == kMissingSection) return {};
  return manifest::ParseFileLines(lines);
}

std::string ManifestReader::ReadValue(std::string_view name, std::string_view key) {
  const std::string opening = "[" + std::string(name) + "]";
  const std::string closing = "[/" + std::string(name) + "]";
  LineReader reader = OpenAt(0);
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
