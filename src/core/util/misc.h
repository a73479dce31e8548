#pragma once
// Small text operations shared by the update engine and the windows. None keeps state;
// positions are 1-based, as everywhere in the system's texts.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Fields of `line` cut at any of `delimiters`, numbered from the end: entry 0 is the last field.
// Empty fields take no entry; blanks are not trimmed.
std::vector<std::string> SplitFields(std::string_view line, std::string_view delimiters);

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
