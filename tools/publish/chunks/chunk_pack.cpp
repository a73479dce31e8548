#include "publish/chunks/chunk_pack.h"

#include <sodium.h>

#include <system_error>

#include "bzip2/bzip2_bytes.h"
#include "bzip2/bzip2_stream.h"
#include "platform/path.h"
#include "publish/tree/publisher.h"

namespace tolvane::publish {
namespace fs = std::filesystem;

std::string CompressFrame(std::string_view raw) {
  try {
    return CompressToBzip2(raw);
  } catch (const EBZip2Error& error) {
    throw PublishError(std::string("bzip2 ") + error.what() + " in a frame");
  }
}

struct PackWriter::Hash {
  crypto_generichash_state state;
};

PackWriter::PackWriter(const fs::path& folder)
    : folder_(folder), temporary_(folder / "pack.tmp"), hash_(std::make_unique<Hash>()) {
  file_.emplace(platform::ToPlatformName(temporary_), TFileStream::Access::kCreate);
  crypto_generichash_init(&hash_->state, nullptr, 0, sizeof(chunking::ChunkHash));
}

PackWriter::~PackWriter() {
  file_.reset();
  if (finished_) return;
  std::error_code ignored;  // an unfinished pack is a leftover, never served under a pack name
  fs::remove(temporary_, ignored);
}

std::uint64_t PackWriter::Append(std::string_view frame) {
  const std::uint64_t offset = size_;
  file_->WriteBuffer(frame.data(), static_cast<std::int32_t>(frame.size()));
  crypto_generichash_update(&hash_->state, reinterpret_cast<const unsigned char*>(frame.data()),
                            frame.size());
  size_ += frame.size();
  return offset;
}

chunking::PackName PackWriter::Finish() {
  chunking::PackName name{.hash = {}, .size = size_};
  crypto_generichash_final(&hash_->state, name.hash.data(), name.hash.size());
  file_.reset();
  fs::rename(temporary_, folder_ / chunking::PackFileName(name.hash));
  finished_ = true;
  return name;
}

}  // namespace tolvane::publish
