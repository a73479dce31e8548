#pragma once
// Small text operations shared by the update engine and the windows. None keeps state;
// positions are 1-based, as everywhere in the system's texts.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Hands the fields of `line` cut at any of `delimiters` to `take`, last field first, as views into
// the line; empty fields are passed over, blanks are not trimmed. Stops when `take` returns false.
template <typename Take>
void EachFieldFromEnd(std::string_view line, std::string_view delimiters, Take take) {
  while (!line.empty()) {
    const std::size_t last = line.find_last_of(delimiters);
    const std::size_t begin = last == std::string_view::npos ? 0 : last + 1;
    if (begin < line.size() && !take(line.substr(begin))) return;
    if (last == std::string_view::npos) return;
    line = line.substr(0, last);
  }
}

// Fields of `line` cut at any of `delimiters`, numbered from the end: entry 0 is the last field.
// Empty fields take no entry; blanks are not trimmed.
std::vector<std::string> SplitFields(std::string_view line, std::string_view delimiters);

// The last `fields.size()` fields of `line` as SplitFields numbers them, without copying them;
// false when the line has fewer.
template <std::size_t N>
bool LastFields(std::string_view line, char delimiter, std::array<std::string_view, N>& fields) {
  std::size_t found = 0;
  EachFieldFromEnd(line, std::string_view(&delimiter, 1), [&](std::string_view field) {
    fields[found++] = field;
    return found < N;
  });
  return found == N;
}

// Entry `index` of a field list; EListError "List index out of bounds (%d)" when there is none.
const std::string& FieldAt(const std::vector<std::string>& fields, int index);

// 1-based position of the leftmost `pattern` in `text` that begins at or after `start`, or 0.
// Boyer-Moore-Horspool over unsigned bytes. An empty pattern gives 0.
std::size_t SearchText(std::size_t start, std::string_view text, std::string_view pattern);

// `source` with every occurrence of `pattern` replaced, left to right, without re-scanning what a
// replacement brought in. An empty pattern leaves the source as it is.
std::string ReplaceAll(std::string_view source, std::string_view pattern,
                       std::string_view replacement);

}  // namespace tolvane
