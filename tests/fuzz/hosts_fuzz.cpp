// The hosts merge on any hosts file and entries (the input's part before its first NUL is the
// file, the lines after it the entries): it never fails but for a refused entry, and a merged file
// needs no second merge.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/hosts_merge.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string hosts = input.substr(0, split);
  const std::vector<std::string> entries =
      split == std::string::npos ? std::vector<std::string>{} : Lines(input.substr(split + 1));
  try {
    const std::optional<std::string> merged = tolvane::MergeHostsEntries(hosts, entries);
    if (merged) Check(!tolvane::MergeHostsEntries(*merged, entries).has_value());
  } catch (const tolvane::EHostsEntryError&) {
    // An entry that is not an address and a host name changes nothing.
  }
  return 0;
}
