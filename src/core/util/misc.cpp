#include "util/misc.h"

#include <array>

#include "util/errors.h"

namespace tolvane {

std::vector<std::string> SplitFields(std::string_view line, std::string_view delimiters) {
  std::vector<std::string> fields;
  EachFieldFromEnd(line, delimiters, [&fields](std::string_view field) {
    fields.emplace_back(field);
    return true;
  });
  return fields;
}

const std::string& FieldAt(const std::vector<std::string>& fields, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) throw EListError(index);
  // The reference is valid only as long as `fields` lives unchanged.
  return fields[static_cast<std::size_t>(index)];
}

std::size_t SearchText(std::size_t start, std::string_view text, std::string_view pattern) {
  const std::size_t m = pattern.size();
  const std::size_t n = text.size();
  // Must come before the next bound, where n - m would wrap for a pattern longer than the text.
  if (m == 0 || m > n) return 0;
  if (start < 1) start = 1;
  if (start > n - m + 1) return 0;

  std::array<std::size_t, 256> skip;
  skip.fill(m);
  // Runs from the pattern's end, so each byte keeps the distance of its rightmost place: "abc"
  // gives c 0, b 1, a 2 and other bytes 3.
  for (std::size_t j = m; j >= 1; --j) {
    const auto byte = static_cast<unsigned char>(pattern[j - 1]);
    if (skip[byte] == m) skip[byte] = m - j;
  }

  const auto last = static_cast<unsigned char>(pattern[m - 1]);
  std::size_t pos = start + m - 1;  // text position under the pattern's last byte
  while (pos <= n) {
    const auto byte = static_cast<unsigned char>(text[pos - 1]);
    if (byte != last) {
      // Never zero here, as only the pattern's last byte has skip 0.
      pos += skip[byte];
      continue;
    }
    std::size_t j = m - 1;
    while (j >= 1 && text[pos - m + j - 1] == pattern[j - 1]) --j;
    if (j == 0) return pos - m + 1;
    // The table would give 0 for this byte and the loop would stand still, so it moves by one.
    pos += 1;
  }
  return 0;
}

std::string ReplaceAll(std::string_view source, std::string_view pattern,
                       std::string_view replacement) {
  if (pattern.empty()) return std::string(source);
  std::string result;
  result.reserve(source.size());
  std::size_t from = 0;
  for (std::size_t found; (found = source.find(pattern, from)) != std::string_view::npos;) {
    result.append(source.substr(from, found - from)).append(replacement);
    // Continues behind the match, so matches do not overlap: replacing "aa" with "b" in "aaa"
    // gives "ba".
    from = found + pattern.size();
  }
  result.append(source.substr(from));
  return result;
}

}  // namespace tolvane
