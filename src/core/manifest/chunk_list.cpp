#include "manifest/chunk_list.h"

#include <charconv>

#include "codec/chunk_index.h"
#include "codec/md5.h"
#include "util/hex.h"

namespace tolvane::manifest {
namespace {

constexpr std::string_view kHeader = "TolvaneChunkList|1";

template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  // 19 digits are enough for the largest 64-bit signed value; from_chars reports what does not fit
  // `Number`. The end check refuses trailing text such as "12x".
  if (text.empty() || text.size() > 19) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

std::optional<ChunkList> Refuse(std::string* why, const char* text) {
  if (why) *why = text;
  return std::nullopt;
}

}  // namespace

std::string ChunkListFileName(std::int32_t revision) { return std::to_string(revision) + ".lst"; }

std::string WriteChunkList(const ChunkList& list) {
  std::string text = std::string(kHeader) + "\nRev|" + std::to_string(list.revision) + "\n";
  // The map is ordered by MD5, so equal lists give identical text.
  for (const auto& [md5, index] : list.indexes) {
    text += md5 + "|" + chunking::HashToHex(index.hash) + "|" + std::to_string(index.size) + "\n";
  }
  return text;
}

std::optional<ChunkList> ReadChunkList(std::string_view text, std::string* why) {
  if (text.size() > kMaxChunkListBytes) return Refuse(why, "longer than a chunk list can be");
  ChunkList list;
  std::size_t line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return Refuse(why, "its last line is cut short");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_number;
    if (line_number == 1) {
      if (line != kHeader) return Refuse(why, "not a chunk list of this format");
      continue;
    }
    if (line_number == 2) {
      if (!line.starts_with("Rev|") || !ReadNumber(line.substr(4), list.revision)) {
        return Refuse(why, "its revision line does not read");
      }
      continue;
    }
    const std::size_t first = line.find('|');
    const std::size_t second = line.find('|', first == line.npos ? first : first + 1);
    if (first == line.npos || second == line.npos) return Refuse(why, "a line has too few fields");
    const std::string_view md5 = line.substr(0, first);
    IndexName index;
    MD5Digest digest;
    if (!ReadHex(md5, digest) || !ReadHex(line.substr(first + 1, second - first - 1), index.hash) ||
        !ReadNumber(line.substr(second + 1), index.size) || index.size == 0 ||
        index.size > chunking::kMaxIndexBytes) {
      return Refuse(why, "a line does not read as a file's MD5, an index name and its size");
    }
    list.indexes.emplace(std::string(md5), index);
  }
  if (line_number < 2) return Refuse(why, "cut short before its revision");
  return list;
}

}  // namespace tolvane::manifest
