#pragma once
// A chunk pack as a build writes it: frames appended in order to a temporary file in the chunk
// folder, the pack's BLAKE2b taken on the way, and the file renamed to its name once finished; a
// pack left unfinished is removed. Frames are compressed on any thread; the writer is used by one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "delta_formats/chunk_index.h"
#include "util/stream.h"

namespace tolvane::publish {

// The raw bytes of whole chunks as one bzip2 stream of level 9: a frame. Throws PublishError.
std::string CompressFrame(std::string_view raw);

class PackWriter {
 public:
  explicit PackWriter(const std::filesystem::path& folder);
  ~PackWriter();
  PackWriter(const PackWriter&) = delete;
  PackWriter& operator=(const PackWriter&) = delete;

  // Where the frame begins in the pack.
  std::uint64_t Append(std::string_view frame);
  // The pack's name, under which it now lies in the folder.
  chunking::PackName Finish();

 private:
  struct Hash;
  std::filesystem::path folder_;
  std::filesystem::path temporary_;
  std::optional<TFileStream> file_;
  std::unique_ptr<Hash> hash_;
  std::uint64_t size_ = 0;
  bool finished_ = false;
};

}  // namespace tolvane::publish
