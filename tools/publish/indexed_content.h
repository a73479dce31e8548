#pragma once
// The content a chunk index describes, read at any offset from the packs of the chunk folder: an
// earlier version of a file, which the build no longer has as a file. Each frame's chunks are
// checked against their hashes as it is decoded; the last frames decoded are kept, as reads near
// each other are the rule. One thread.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codec/chunk_index.h"

namespace tolvane::publish {

class IndexedContent {
 public:
  IndexedContent(std::filesystem::path folder, const chunking::ChunkIndex& index);

  std::uint64_t Size() const { return index_.file_size; }
  // Throws PublishError when a pack is missing, a frame does not decode or a chunk does not check.
  void Read(std::uint64_t offset, std::uint8_t* out, std::size_t size);

 private:
  const std::string& Frame(std::uint32_t number);
  void Check(std::uint32_t frame, const std::string& bytes, const std::string& pack) const;

  std::filesystem::path folder_;
  const chunking::ChunkIndex& index_;
  std::vector<std::uint64_t> starts_;                 // of each chunk in the content
  std::vector<std::vector<std::uint32_t>> in_frame_;  // the index's chunks in each frame
  std::deque<std::pair<std::uint32_t, std::string>> frames_;
};

}  // namespace tolvane::publish
