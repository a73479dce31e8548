#pragma once
// What the lists a revision publishes beside its manifest share (the chunk list, the patch list):
// ASCII lines, a header naming the format, "Rev|<revision>", then lines of fields between "|".
// Reading is bounded and trusts nothing. Any thread.

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::manifest {

// The header and revision lines of a list.
std::string RevisionListHead(std::string_view header, std::int32_t revision);

// Why a line's fields do not read (English), or null when they do.
using ListLineReader = std::function<const char*(const std::vector<std::string_view>& fields)>;

// Reads `text` as a list of this header (the list's `kind` named in the reasons, "chunk list"),
// no longer than `max_bytes`: sets `revision` and hands each further line's fields to `line`.
// False, with `why` set (English), when anything does not read.
bool ReadRevisionList(std::string_view text, std::string_view header, std::string_view kind,
                      std::size_t max_bytes, std::int32_t& revision, const ListLineReader& line,
                      std::string* why);

// A field of decimal digits only, as the publisher writes a number.
template <typename Number>
bool ReadListNumber(std::string_view text, Number& value) {
  if (text.empty() || text.size() > 19) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace tolvane::manifest
