/*
 * Reads a written chunk index back from the folder and rebuilds its file's content from the packs,
 * failing with PublishError at the first thing that does not hold. The index is read and compared
 * with the file's size and MD5 first, then its chunks are grouped into runs that share a frame.
 * Each run is read, decoded and cut into chunks by a task of its own, and the results are joined
 * in file order into one running MD5. The source file is not opened: the size and MD5 in its
 * RevisionFile are what the chunks must add up to.
 */
#include "publish/chunks/chunk_verify.h"

#include <system_error>
#include <vector>

#include "delta_formats/chunk_index.h"
#include "delta_formats/frame_reader.h"
#include "digest/md5.h"
#include "platform/path.h"
#include "publish/tree/publisher.h"
#include "util/file_io.h"
#include "util/stream.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

// Chunks in a row that lie in one frame, so that the frame is decoded once for them.
struct Visit {
  std::uint32_t frame = 0;
  std::size_t first = 0;  // in ChunkIndex::chunks
  std::size_t count = 0;
};

// Only neighbours are joined, since the visits must keep the file's order for the MD5. Chunks in
// frames 0, 0, 1, 0 give three visits, (frame 0, first 0, count 2), (1, 2, 1) and (0, 3, 1), and
// frame 0 is decoded twice.
std::vector<Visit> VisitsOf(const chunking::ChunkIndex& index) {
  std::vector<Visit> visits;
  for (std::size_t i = 0; i < index.chunks.size(); ++i) {
    if (visits.empty() || visits.back().frame != index.chunks[i].frame) {
      // The count starts at 0 because the line after the branch counts this chunk too.
      visits.push_back({index.chunks[i].frame, i, 0});
    }
    ++visits.back().count;
  }
  return visits;
}

chunking::ChunkIndex ReadBack(const fs::path& folder, const manifest::IndexName& name,
                              const std::string& fault) {
  std::string bytes;
  if (!ReadWholeFile(platform::ToPlatformName(folder / chunking::IndexFileName(name.hash)),
                     bytes) ||
      static_cast<std::int64_t>(bytes.size()) != name.size ||
      chunking::HashChunk(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) !=
          name.hash) {
    throw PublishError(fault + "its index does not lie in the chunk folder as written");
  }
  std::string why;
  auto index = chunking::ReadIndexFile(bytes, &why);
  if (!index) throw PublishError(fault + "its index does not read back: " + why);
  return std::move(*index);
}

// The frame's chunks of the visit, each checked against its hash by the decoder.
std::string Take(const fs::path& folder, const chunking::FrameDecoder& decoder, const Visit& visit,
                 const std::string& fault) {
  const chunking::ChunkIndex& index = decoder.Index();
  const chunking::Frame& frame = index.frames[visit.frame];
  const chunking::PackName& pack = index.packs[frame.pack];
  const fs::path file = folder / chunking::PackFileName(pack.hash);
  std::error_code error;
  // The size is compared before `error` is looked at, but the call has set it by then, so a pack
  // that is not there ends here as well.
  if (fs::file_size(file, error) != pack.size || error) {
    throw PublishError(fault + "the pack " + chunking::PackFileName(pack.hash) +
                       " is missing or of another size");
  }
  std::string compressed(frame.length, '\0');
  {
    TFileStream in(platform::ToPlatformName(file), TFileStream::Access::kRead);
    in.SetPosition(static_cast<std::int64_t>(frame.offset));
    in.ReadBuffer(compressed.data(), static_cast<std::int32_t>(compressed.size()));
  }
  std::string raw;
  // Only the decoder's own fault is reworded here; an exception from the stream above goes on to
  // VerifyIndex, which adds the file's name.
  try {
    raw = decoder.Decode(visit.frame, compressed);
  } catch (const chunking::EFrameUnusable& unusable) {
    if (unusable.fault() == chunking::EFrameUnusable::Fault::kDoesNotDecode) {
      throw PublishError(fault + "a frame of " + chunking::PackFileName(pack.hash) + " at byte " +
                         std::to_string(frame.offset) + " does not decode");
    }
    throw PublishError(fault + "chunk " + std::to_string(unusable.chunk()) +
                       " does not match its hash");
  }
  std::string chunks;
  for (std::size_t i = visit.first; i < visit.first + visit.count; ++i) {
    const chunking::ChunkPlace& chunk = index.chunks[i];
    // Cut by place, as a frame can also hold chunks outside this visit: offsets 0 and 500 with
    // lengths 300 and 200 give 500 bytes, without the 200 between them.
    chunks += std::string_view(raw).substr(chunk.offset_in_frame, chunk.length);
  }
  return chunks;
}

}  // namespace

void VerifyIndex(const fs::path& folder, const manifest::IndexName& name, const RevisionFile& file,
                 unsigned threads) {
  const std::string fault = file.name + ": the chunks published for delta updates are wrong: ";
  const chunking::ChunkIndex index = ReadBack(folder, name, fault);
  if (index.file_size != file.size || DigestToHex(index.md5) != file.md5) {
    throw PublishError(fault + "its index is of another file");
  }
  const std::vector<Visit> visits = VisitsOf(index);
  const chunking::FrameDecoder decoder(index);
  MD5Context md5;
  MD5Init(md5);
  std::uint64_t total = 0;
  try {
    RunInOrder(
        visits.size(), threads,
        [&](std::size_t i) { return Take(folder, decoder, visits[i], fault); },
        [&](std::size_t, std::string& chunks) {
          MD5Update(md5, chunks.data(), static_cast<std::uint32_t>(chunks.size()));
          total += chunks.size();
        });
  } catch (const PublishError&) {
    // Its message already begins with `fault`, so it passes unchanged.
    throw;
  } catch (const std::exception& error) {
    throw PublishError(fault + error.what());  // a pack that cannot be read
  }
  MD5Digest digest;
  MD5Final(digest, md5);
  // An index without chunks makes no visits and leaves the total at 0, which only an empty file
  // matches.
  if (total != file.size || DigestToHex(digest) != file.md5) {
    throw PublishError(fault + "its chunks do not add up to the file");
  }
}

}  // namespace tolvane::publish
