#include "delta/assembly.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "codec/bzip2_stream.h"
#include "codec/file_patch.h"
#include "util/stream.h"

namespace tolvane::delta {
namespace {

// The last frames decoded: the chunks of a file mostly come frame after frame, and a moved
// region goes back only a little.
class FrameCache {
 public:
  FrameCache(const DeltaPlan& plan, TFileStream& fetched)
      : plan_(plan), places_(FramePlaces(plan)), fetched_(fetched) {}

  const std::string& Frame(std::uint32_t number) {
    for (const auto& [cached, bytes] : frames_) {
      if (cached == number) return bytes;
    }
    if (frames_.size() == kFramesKept) frames_.pop_front();
    frames_.emplace_back(number, Decode(number));
    return frames_.back().second;
  }

 private:
  static constexpr std::size_t kFramesKept = 4;

  std::string Decode(std::uint32_t number) {
    const chunking::Frame& frame = plan_.index.frames[number];
    if (places_[number] < 0) throw EPartsUnusable("a frame that was not fetched is needed");
    std::string compressed(frame.length, '\0');
    try {
      fetched_.SetPosition(places_[number]);
      fetched_.ReadBuffer(compressed.data(), static_cast<std::int32_t>(frame.length));
    } catch (const EStreamError& error) {
      throw EPartsUnusable(std::string("the fetched parts cannot be read: ") + error.what());
    }
    std::optional<std::string> raw = chunking::DecodeFrame(compressed, frame.raw_length);
    if (!raw) throw EPartsUnusable("a fetched frame does not decode to its length");
    return std::move(*raw);
  }

  const DeltaPlan& plan_;
  const std::vector<std::int64_t> places_;
  TFileStream& fetched_;
  std::deque<std::pair<std::uint32_t, std::string>> frames_;
};

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

std::vector<std::int64_t> FramePlaces(const DeltaPlan& plan) {
  std::vector<std::int64_t> places(plan.index.frames.size(), -1);
  std::int64_t at = 0;
  for (const chunking::PackRange& range : plan.fetch.ranges) {
    for (const std::uint32_t frame : range.frames) {
      places[frame] =
          at + static_cast<std::int64_t>(plan.index.frames[frame].offset - range.offset);
    }
    at += static_cast<std::int64_t>(range.length);
  }
  return places;
}

MD5Digest AssembleFile(const DeltaPlan& plan, const std::string& fetched, const std::string& local,
                       const std::string& fresh, const AssemblyHooks& hooks) {
  std::optional<TFileStream> parts;
  std::optional<TFileStream> copy;
  try {
    if (!plan.fetch.ranges.empty()) parts.emplace(fetched, TFileStream::Access::kRead);
    copy.emplace(local, TFileStream::Access::kRead);
  } catch (const EStreamError& error) {
    throw EPartsUnusable(std::string("a part cannot be opened: ") + error.what());
  }
  std::optional<FrameCache> frames;
  if (parts) frames.emplace(plan, *parts);
  TFileStream out(fresh, TFileStream::Access::kCreate);
  TBufferedWriter writer(out, 1 << 20);
  MD5Context md5;
  MD5Init(md5);
  std::string kept;
  std::uint64_t written = 0;
  for (const chunking::ChunkPlace& chunk : plan.index.chunks) {
    const std::uint8_t* bytes = nullptr;
    if (const chunking::ChunkSpan* span = plan.local.Find(chunk.hash)) {
      kept.resize(span->length);
      try {
        copy->SetPosition(static_cast<std::int64_t>(span->offset));
        copy->ReadBuffer(kept.data(), static_cast<std::int32_t>(span->length));
      } catch (const EStreamError& error) {
        throw EPartsUnusable(std::string("the player's copy cannot be read: ") + error.what());
      }
      bytes = Bytes(kept);
    } else {
      if (!frames) throw EPartsUnusable("a chunk is neither in the copy nor fetched");
      bytes = Bytes(frames->Frame(chunk.frame)) + chunk.offset_in_frame;
    }
    if (chunking::HashChunk(bytes, chunk.length) != chunk.hash) {
      throw EPartsUnusable("a chunk's bytes do not have its hash");
    }
    MD5Update(md5, bytes, chunk.length);
    writer.WriteBuffer(bytes, static_cast<std::int32_t>(chunk.length));
    written += chunk.length;
    hooks.progress(written);
  }
  writer.Flush();
  MD5Digest digest;
  MD5Final(digest, md5);
  return digest;
}

MD5Digest AssemblePatched(const DeltaPlan& plan, const std::string& fetched,
                          const std::string& local, const std::string& fresh,
                          const AssemblyHooks& hooks) {
  if (chunking::HashFile(fetched) != plan.patch) {
    throw EPartsUnusable("the fetched patch is not the one its list names");
  }
  std::optional<TFileStream> patch;
  std::optional<TFileStream> copy;
  try {
    patch.emplace(fetched, TFileStream::Access::kRead);
    copy.emplace(local, TFileStream::Access::kRead);
  } catch (const EStreamError& error) {
    throw EPartsUnusable(std::string("a part cannot be opened: ") + error.what());
  }
  TFileStream out(fresh, TFileStream::Access::kCreate);
  TBufferedWriter writer(out, 1 << 20);
  MD5Context md5;
  MD5Init(md5);
  std::uint64_t written = 0;
  const auto earlier = [&copy](std::uint64_t offset, std::uint8_t* bytes, std::size_t size) {
    try {
      copy->SetPosition(static_cast<std::int64_t>(offset));
      copy->ReadBuffer(bytes, static_cast<std::int32_t>(size));
    } catch (const EStreamError& error) {
      throw EPartsUnusable(std::string("the player's copy cannot be read: ") + error.what());
    }
  };
  const auto made = [&](const std::uint8_t* bytes, std::size_t size) {
    if (size > plan.file_size - written) throw EPartsUnusable("the patch makes a longer file");
    MD5Update(md5, bytes, static_cast<std::uint32_t>(size));
    writer.WriteBuffer(bytes, static_cast<std::int32_t>(size));
    written += size;
    hooks.progress(written);
  };
  try {
    TBZDecompressionStream decoded(*patch);
    if (patching::ApplyPatch(decoded, earlier, made).new_size != plan.file_size) {
      throw EPartsUnusable("the patch makes a file of another size");
    }
  } catch (const patching::EPatchUnusable& error) {
    throw EPartsUnusable(std::string("the patch does not read: ") + error.what());
  } catch (const EBZip2Error& error) {
    throw EPartsUnusable(std::string("the patch does not decode: bzip2 ") + error.what());
  } catch (const EReadError& error) {
    throw EPartsUnusable(std::string("the patch cannot be read: ") + error.what());
  }
  writer.Flush();
  MD5Digest digest;
  MD5Final(digest, md5);
  return digest;
}

}  // namespace tolvane::delta
