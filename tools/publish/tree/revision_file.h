#pragma once
// A file of the revision being built, as the chunk step and the report see it once every .bz2 is
// written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::publish {

// Files of this size or more get a chunk index: below it a delta saves too little to pay for the
// index, the list line and the requests.
inline constexpr std::uint64_t kLargeFile = std::uint64_t{1} << 20;

struct RevisionFile {
  std::filesystem::path source;  // in the client folder
  std::string name;              // UTF-8, "/" between folders, for the reasons
  std::uint64_t size = 0;
  std::string md5;                   // 32 lowercase digits
  std::uint64_t published_size = 0;  // of its .bz2
  // What the previous build published under the same path; nothing for a new file.
  std::optional<std::string> previous_md5;
};

}  // namespace tolvane::publish
