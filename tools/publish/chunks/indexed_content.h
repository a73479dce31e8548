#pragma once
// The content a chunk index describes, read at any offset from the packs of the chunk folder: an
// earlier version of a file, which the build no longer has as a file. Each frame's chunks are
// checked against their hashes as it is decoded; the last frames decoded are kept, as reads near
// each other are the rule. One thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "delta_formats/chunk_index.h"
#include "delta_formats/frame_reader.h"

namespace tolvane::publish {

class IndexedContent {
 public:
  IndexedContent(std::filesystem::path folder, const chunking::ChunkIndex& index);
  // Its frame reader reads through this object.
  IndexedContent(const IndexedContent&) = delete;
  IndexedContent& operator=(const IndexedContent&) = delete;

  std::uint64_t Size() const { return index_.file_size; }
  // Throws PublishError when a pack is missing, a frame does not decode or a chunk does not check.
  void Read(std::uint64_t offset, std::uint8_t* out, std::size_t size);

 private:
  std::string Compressed(std::uint32_t number) const;
  const std::string& Frame(std::uint32_t number);

  std::filesystem::path folder_;
  const chunking::ChunkIndex& index_;
  std::vector<std::uint64_t> starts_;  // of each chunk in the content
  chunking::FrameReader frames_;
};

}  // namespace tolvane::publish
