/*
 * Looks up and changes single keys in INI text that is held as one string and never parsed into a
 * structure. Each lookup or change scans the text from its start, finds the section and the key as
 * byte offsets, and then cuts out or replaces just that range. Writing to a file loads the text,
 * changes one key and replaces the file. The offsets hold only until the text changes, so they are
 * found anew for each call.
 */
#include "util/ini_file.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "util/errors.h"
#include "util/file_io.h"

namespace tolvane {
namespace {

// One line of the text: [begin, content_end) is its content, [content_end, end) its line end.
struct Line {
  std::size_t begin = 0;
  std::size_t content_end = 0;
  std::size_t end = 0;
};

Line LineAt(const std::string& text, std::size_t begin) {
  const std::size_t newline = text.find('\n', begin);
  // For "a\r\nb" from offset 0, the content ends at 1 and the line at 3. A last line without a
  // newline ends with the text.
  Line line{begin, newline == std::string::npos ? text.size() : newline, text.size()};
  if (newline != std::string::npos) line.end = newline + 1;
  // Without the test against `begin`, an empty first line would make the index wrap below zero.
  if (line.content_end > begin && text[line.content_end - 1] == '\r') line.content_end -= 1;
  return line;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The casts are needed because tolower is undefined for negative values, which bytes from 0x80
    // up have where char is signed. Whether letters beyond ASCII match in both cases depends on
    // the C locale.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The section name of a header line, or nothing when the line is no header.
std::optional<std::string_view> SectionName(std::string_view content) {
  const std::string_view trimmed = TrimBlanks(content);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const std::size_t close = trimmed.find(']');
  // "[ Main ] x" gives "Main"; without a "]" the rest of the line is the name.
  return TrimBlanks(trimmed.substr(1, close == std::string_view::npos ? close : close - 1));
}

// Comment lines need no special case: ";key=1" has the name ";key", which does not match "key".
bool IsKeyLine(std::string_view content, std::string_view key) {
  const std::size_t equals = content.find('=');
  return equals != std::string_view::npos && SameName(TrimBlanks(content.substr(0, equals)), key);
}

// Where a section's lines are: `header` is the header line; `body_end` the offset after the last
// non-blank line of the section; `key_line` the first line of `key`, if any.
struct SectionSpot {
  Line header;
  std::size_t body_end = 0;
  std::optional<Line> key_line;
};

// Empty when the section is absent. A section without the key still gives a spot, which tells Set
// where to add it.
std::optional<SectionSpot> FindSection(const std::string& text, std::string_view section,
                                       std::string_view key) {
  std::optional<SectionSpot> spot;
  for (std::size_t at = 0; at < text.size();) {
    const Line line = LineAt(text, at);
    at = line.end;
    const std::string_view content(text.data() + line.begin, line.content_end - line.begin);
    if (const auto name = SectionName(content)) {
      if (spot) break;  // the next section ends ours; later sections of the name are never read
      // `body_end` starts right after the header, so a section without lines gets its first key
      // directly below it.
      if (SameName(*name, section)) spot = SectionSpot{line, line.end, std::nullopt};
      continue;
    }
    if (!spot) continue;
    // Blank lines do not move `body_end`, so a new key goes above the blank lines that part this
    // section from the next.
    if (!TrimBlanks(content).empty()) spot->body_end = line.end;
    // The scan goes on after the key is found, and a later duplicate is ignored.
    if (!spot->key_line && IsKeyLine(content, key)) spot->key_line = line;
  }
  return spot;
}

// The first line end in the text decides for all added lines; a text without one gets "\r\n".
std::string LineEndOf(const std::string& text) {
  const std::size_t newline = text.find('\n');
  return newline == std::string::npos || (newline > 0 && text[newline - 1] == '\r') ? "\r\n" : "\n";
}

}  // namespace

std::optional<IniDocument> IniDocument::Load(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return std::nullopt;
  return IniDocument(std::move(text));
}

std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
  const auto spot = FindSection(text_, section, key);
  if (!spot || !spot->key_line) return std::nullopt;
  const Line& line = *spot->key_line;
  const std::string_view content(text_.data() + line.begin, line.content_end - line.begin);
  // Only the first "=" separates, so "k=a=b" has the value "a=b".
  std::string_view value = TrimBlanks(content.substr(content.find('=') + 1));
  value = value.substr(0, value.find('\0'));  // a value ends at a NUL, as it does in a C buffer
  return std::string(value.substr(0, kMaxValueLength));
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
  return Value(section, key).value_or(std::string(fallback));
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string line_end = LineEndOf(text_);
  std::string key_line(key);
  key_line.append("=").append(value);
  const auto spot = FindSection(text_, section, key);
  if (spot && spot->key_line) {
    // Stops at `content_end`, so the line keeps its own line end. The key takes the caller's
    // spelling, and blanks around the old name and value are lost.
    text_.replace(spot->key_line->begin, spot->key_line->content_end - spot->key_line->begin,
                  key_line);
    return;
  }
  const std::size_t insert_at = spot ? spot->body_end : text_.size();
  std::string addition;
  // Keeps the addition from joining an unfinished last line: adding y=2 to "[a]\nx=1" gives
  // "[a]\nx=1\ny=2\n".
  if (insert_at > 0 && text_[insert_at - 1] != '\n') addition += line_end;
  if (!spot) addition.append("[").append(section).append("]").append(line_end);
  addition.append(key_line).append(line_end);
  text_.insert(insert_at, addition);
}

void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  // Checked up front because the file is replaced by a rename, which on some systems needs rights
  // to the folder only and would succeed on a read-only file.
  if (platform::IsReadOnlyFile(path)) throw EIniFileException(path);
  IniDocument document;
  if (platform::FileExists(path)) {
    auto loaded = IniDocument::Load(path);
    // A file that exists but cannot be read must not pass for an empty one, or the write would
    // replace all its settings with a single key.
    if (!loaded) throw EIniFileException(path);
    document = std::move(*loaded);
  }
  document.Set(section, key, value);
  if (!ReplaceFileContent(path, document.Text())) throw EIniFileException(path);
}

}  // namespace tolvane
