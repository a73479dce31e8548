/*
 * Builds a file's new content in `fresh` from a DeltaPlan and returns the MD5 of the bytes
 * written, without comparing it to anything. By chunks, AssembleFile walks the index in order and
 * takes each chunk from the player's copy or from decoded frames, which FramePlaces locates in the
 * download file. By patch, AssemblePatched checks the patch's hash, then streams the decoded patch
 * through two callbacks, one reading the copy and one writing the result. In both ways the digest,
 * the writer and the progress count advance together.
 */
#include "delta/assembly.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "bzip2/bzip2_stream.h"
#include "delta_formats/file_patch.h"
#include "delta_formats/frame_reader.h"
#include "util/stream.h"

namespace tolvane::delta {
namespace {

// The fetched frames, read from the file of fetched ranges at their places.
chunking::FrameReader FetchedFrames(const DeltaPlan& plan, TFileStream& fetched) {
  // The lambda refers to `plan` and `fetched`, so both must outlive the reader. The places are
  // worked out once, when the lambda is made.
  return chunking::FrameReader(
      plan.index, [&plan, &fetched, places = FramePlaces(plan)](std::uint32_t number) {
        const chunking::Frame& frame = plan.index.frames[number];
        if (places[number] < 0) throw EPartsUnusable("a frame that was not fetched is needed");
        std::string compressed(frame.length, '\0');
        try {
          fetched.SetPosition(places[number]);
          fetched.ReadBuffer(compressed.data(), static_cast<std::int32_t>(frame.length));
        } catch (const EStreamError& error) {
          throw EPartsUnusable(std::string("the fetched parts cannot be read: ") + error.what());
        }
        return compressed;
      });
}

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

std::vector<std::int64_t> FramePlaces(const DeltaPlan& plan) {
  std::vector<std::int64_t> places(plan.index.frames.size(), -1);
  std::int64_t at = 0;
  for (const chunking::PackRange& range : plan.fetch.ranges) {
    for (const std::uint32_t frame : range.frames) {
      // A frame's offset counts from the start of its pack, so the range's own offset is taken off
      // and the lengths of the ranges before it are added. With a range of 300 bytes at 1000 and
      // then one at 5000, frames at 1100 and 5000 lie at 100 and 300 in the download. Frames in no
      // range keep -1.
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
    // A plan whose chunks all lie in the copy has no ranges; `fetched` is then not opened and need
    // not exist.
    if (!plan.fetch.ranges.empty()) parts.emplace(fetched, TFileStream::Access::kRead);
    copy.emplace(local, TFileStream::Access::kRead);
  } catch (const EStreamError& error) {
    throw EPartsUnusable(std::string("a part cannot be opened: ") + error.what());
  }
  std::optional<chunking::FrameReader> frames;
  if (parts) frames.emplace(FetchedFrames(plan, *parts));
  TFileStream out(fresh, TFileStream::Access::kCreate);
  TBufferedWriter writer(out, 1 << 20);
  MD5Context md5;
  MD5Init(md5);
  std::string kept;
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < plan.index.chunks.size(); ++i) {
    const chunking::ChunkPlace& chunk = plan.index.chunks[i];
    const std::uint8_t* bytes = nullptr;
    // PlanDelta asked this same Find when it chose the frames, so a chunk not found here is one it
    // planned to fetch.
    if (const chunking::ChunkSpan* span = plan.local.Find(chunk.hash)) {
      kept.resize(span->length);
      try {
        copy->SetPosition(static_cast<std::int64_t>(span->offset));
        copy->ReadBuffer(kept.data(), static_cast<std::int32_t>(span->length));
      } catch (const EStreamError& error) {
        throw EPartsUnusable(std::string("the player's copy cannot be read: ") + error.what());
      }
      bytes = Bytes(kept);
      // The span's hash dates from when the copy was cut. The file may have changed since, so the
      // bytes just read are hashed again.
      if (chunking::HashChunk(bytes, chunk.length) != chunk.hash) {
        throw EPartsUnusable("a chunk's bytes do not have its hash");
      }
    } else {
      if (!frames) throw EPartsUnusable("a chunk is neither in the copy nor fetched");
      // The reader checked the frame's chunks as it decoded it.
      try {
        bytes = reinterpret_cast<const std::uint8_t*>(frames->Chunk(i).data());
      } catch (const chunking::EFrameUnusable& error) {
        throw EPartsUnusable(error.what());
      }
    }
    MD5Update(md5, bytes, chunk.length);
    writer.WriteBuffer(bytes, static_cast<std::int32_t>(chunk.length));
    written += chunk.length;
    hooks.progress(written);
  }
  // Up to a buffer of 1 MiB may still be waiting in the writer; it goes out before the digest is
  // handed back.
  writer.Flush();
  MD5Digest digest;
  MD5Final(digest, md5);
  return digest;
}

MD5Digest AssemblePatched(const DeltaPlan& plan, const std::string& fetched,
                          const std::string& local, const std::string& fresh,
                          const AssemblyHooks& hooks) {
  // Checked before `fresh` is created, so a wrong patch leaves whatever stands at that path alone.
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
    // `written` stays at or below the planned size, so the subtraction cannot wrap. With 100 bytes
    // planned and 90 written, a piece of 20 is refused, as 20 > 10, before any of it is hashed or
    // written.
    if (size > plan.file_size - written) throw EPartsUnusable("the patch makes a longer file");
    MD5Update(md5, bytes, static_cast<std::uint32_t>(size));
    writer.WriteBuffer(bytes, static_cast<std::int32_t>(size));
    written += size;
    hooks.progress(written);
  };
  try {
    TBZDecompressionStream decoded(*patch);
    // `made` already stops a result that runs too long; this comparison also catches one that ends
    // short.
    if (patching::ApplyPatch(decoded, earlier, made).new_size != plan.file_size) {
      throw EPartsUnusable("the patch makes a file of another size");
    }
  } catch (const patching::EPatchUnusable& error) {
    throw EPartsUnusable(std::string("the patch does not read: ") + error.what());
  } catch (const EBZip2Error& error) {
    throw EPartsUnusable(std::string("the patch does not decode: bzip2 ") + error.what());
  } catch (const EReadError& error) {
    // EReadError is caught here, not the wider EStreamError: `made` writes to `fresh` inside this
    // same try, and a failure there is for the caller to see as it is.
    throw EPartsUnusable(std::string("the patch cannot be read: ") + error.what());
  }
  writer.Flush();
  MD5Digest digest;
  MD5Final(digest, md5);
  return digest;
}

}  // namespace tolvane::delta
