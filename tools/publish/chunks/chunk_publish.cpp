#include "publish/chunks/chunk_publish.h"

#include <map>
#include <set>
#include <system_error>
#include <unordered_set>

#include "bzip2/bzip2_stream.h"
#include "delta_formats/chunking.h"
#include "platform/path.h"
#include "publish/chunks/chunk_pack.h"
#include "publish/chunks/chunk_verify.h"
#include "publish/signing/signed_file.h"
#include "publish/tree/build_progress.h"
#include "util/file_io.h"
#include "util/hex.h"
#include "util/stream.h"
#include "worker/work_pool.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

using chunking::ChunkSpan;

// A file to cut, with its chunks once cut (a few dozen bytes a chunk, never its bytes).
struct Cut {
  const RevisionFile* file = nullptr;
  std::vector<ChunkSpan> chunks;
};

// A frame of the new pack before it is compressed: where its chunks lie in their file.
struct PlannedFrame {
  const RevisionFile* file = nullptr;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pieces;  // offset, length; adjacent merged
  std::uint32_t raw_length = 0;
};

struct NewChunk {
  chunking::ChunkHash hash{};
  std::uint32_t frame = 0;  // in the planned frames
  std::uint32_t offset_in_frame = 0;
};

std::vector<ChunkSpan> CutFile(const RevisionFile& file) {
  std::vector<ChunkSpan> chunks;
  std::uint64_t total = 0;
  if (!chunking::ChunkFile(platform::ToPlatformName(file.source), [&](const ChunkSpan& chunk) {
        chunks.push_back(chunk);
        total += chunk.length;
      })) {
    throw PublishError(file.name + ": cannot be read to cut into chunks");
  }
  if (total != file.size) throw PublishError(file.name + ": changed while it was published");
  return chunks;
}

// Every chunk that neither a kept pack nor an earlier chunk of this build holds goes into a
// frame, in file order; a frame holds chunks of one file only, so that a player fetching a file's
// changes fetches no other file's.
void PlanFrames(const std::vector<Cut>& cuts, const ChunkCatalogue& catalogue,
                std::vector<PlannedFrame>& frames, std::vector<NewChunk>& chunks) {
  std::unordered_set<chunking::ChunkHash, ChunkHashKey> planned;
  for (const Cut& cut : cuts) {
    bool frame_open = false;
    for (const ChunkSpan& chunk : cut.chunks) {
      if (catalogue.Find(chunk.hash) != nullptr || !planned.insert(chunk.hash).second) {
        continue;
      }
      if (!frame_open || frames.back().raw_length + chunk.length > chunking::kMaxFrameBytes) {
        frames.push_back({cut.file, {}, 0});
        frame_open = true;
      }
      PlannedFrame& frame = frames.back();
      chunks.push_back(
          {chunk.hash, static_cast<std::uint32_t>(frames.size() - 1), frame.raw_length});
      if (!frame.pieces.empty() &&
          frame.pieces.back().first + frame.pieces.back().second == chunk.offset) {
        frame.pieces.back().second += chunk.length;
      } else {
        frame.pieces.emplace_back(chunk.offset, chunk.length);
      }
      frame.raw_length += chunk.length;
    }
  }
}

std::string CompressPlanned(const PlannedFrame& frame) {
  std::string raw(frame.raw_length, '\0');
  try {
    TFileStream in(platform::ToPlatformName(frame.file->source), TFileStream::Access::kRead);
    std::size_t at = 0;
    for (const auto& [offset, length] : frame.pieces) {
      in.SetPosition(static_cast<std::int64_t>(offset));
      in.ReadBuffer(raw.data() + at, static_cast<std::int32_t>(length));
      at += length;
    }
  } catch (const std::exception& error) {
    throw PublishError(frame.file->name + ": " + error.what());
  }
  return CompressFrame(raw);
}

// Writes the new pack and enters its frames and chunks in the catalogue; its size, or 0 when no
// chunk is new. A file counts as done in `meter` once its last new frame is in the pack.
std::uint64_t WritePack(const fs::path& folder, const std::vector<PlannedFrame>& planned,
                        const std::vector<NewChunk>& chunks, ChunkCatalogue& catalogue,
                        unsigned threads, PhaseMeter& meter) {
  if (planned.empty()) return 0;
  std::map<const RevisionFile*, std::size_t> frames_left;
  for (const PlannedFrame& frame : planned) ++frames_left[frame.file];
  PackWriter pack(folder);
  std::vector<chunking::Frame> frames(planned.size());
  RunInOrder(
      planned.size(), threads, [&](std::size_t i) { return CompressPlanned(planned[i]); },
      [&](std::size_t i, std::string& compressed) {
        frames[i] = {.pack = 0,  // the pack's number is known once it is finished
                     .offset = pack.Append(compressed),
                     .length = static_cast<std::uint32_t>(compressed.size()),
                     .raw_length = planned[i].raw_length};
        meter.Add(--frames_left[planned[i].file] == 0 ? 1 : 0, planned[i].raw_length);
        meter.Report();
      });
  const chunking::PackName name = pack.Finish();
  const std::uint32_t pack_id = catalogue.AddPack(name);
  std::vector<std::uint32_t> frame_ids;
  for (chunking::Frame& frame : frames) {
    frame.pack = pack_id;
    frame_ids.push_back(catalogue.AddFrame(frame));
  }
  for (const NewChunk& chunk : chunks) {
    catalogue.AddChunk(chunk.hash,
                       {.frame = frame_ids[chunk.frame], .offset_in_frame = chunk.offset_in_frame});
  }
  return name.size;
}

// The digest the publisher itself wrote as text.
MD5Digest DigestOf(const std::string& hex) {
  MD5Digest digest{};
  ReadHex(hex, digest);
  return digest;
}

// Writes the index whatever lies under its name: a file of the same size there may still hold
// other bytes (a copy cut short and padded, a hand's edit). The bytes count as new only when no
// file of that name was there before.
std::uint64_t WriteIndex(const fs::path& folder, const chunking::ChunkIndex& index,
                         manifest::IndexName& name) {
  const std::string bytes = chunking::IndexFileBytes(index);
  name = {chunking::HashChunk(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
          static_cast<std::int64_t>(bytes.size())};
  const fs::path file = folder / chunking::IndexFileName(name.hash);
  std::error_code error;
  const bool was_there = fs::exists(file, error) && !error;
  if (!ReplaceFileContent(platform::ToPlatformName(file), bytes)) {
    throw PublishError("cannot write " + platform::ToPlatformName(file));
  }
  return was_there ? 0 : bytes.size();
}

// The bytes of the files to cut.
std::uint64_t BytesOf(const std::vector<Cut>& cuts) {
  std::uint64_t bytes = 0;
  for (const Cut& cut : cuts) bytes += cut.file->size;
  return bytes;
}

// Reads every new index back against its file before the list names it: the checking phase.
void CheckIndexes(const fs::path& folder, const std::vector<Cut>& cuts,
                  const manifest::ChunkList& list, unsigned threads, const ProgressCall& progress) {
  PhaseMeter meter(progress, BuildPhase::kChecking, cuts.size(), BytesOf(cuts));
  for (const Cut& cut : cuts) {
    VerifyIndex(folder, list.indexes.at(cut.file->md5), *cut.file, threads);
    meter.Add(1, cut.file->size);
    meter.Report();
  }
  meter.Finish();
}

// Files whose frames hold no new chunk are done once the frames are planned.
std::size_t FilesWithoutFrames(const std::vector<Cut>& cuts,
                               const std::vector<PlannedFrame>& frames) {
  std::set<const RevisionFile*> framed;
  for (const PlannedFrame& frame : frames) framed.insert(frame.file);
  return cuts.size() - framed.size();
}

}  // namespace

manifest::ChunkList PublishChunks(const PublishOptions& options,
                                  const std::vector<RevisionFile>& files, ChunkStore& store,
                                  unsigned threads, DeltaReport& report,
                                  const ProgressCall& progress) {
  const fs::path& folder = store.Folder();
  fs::create_directories(folder);
  manifest::ChunkList list;
  list.revision = options.revision;
  // One index serves every file of the same content.
  std::map<std::string, const RevisionFile*> large;
  for (const RevisionFile& file : files) {
    if (file.size >= kLargeFile) large.emplace(file.md5, &file);
  }
  std::vector<Cut> cuts;
  for (const auto& [md5, file] : large) {
    if (const auto kept = store.ReusableIndex(md5)) {
      list.indexes.emplace(md5, *kept);
    } else {
      cuts.push_back({file, {}});
    }
  }
  {
    PhaseMeter cutting(progress, BuildPhase::kChunks, cuts.size(), BytesOf(cuts));
    RunInParallel(
        cuts.size(), threads,
        [&cuts, &cutting](std::size_t i) {
          cuts[i].chunks = CutFile(*cuts[i].file);
          cutting.Add(1, cuts[i].file->size);
        },
        cutting.Reporter());
    cutting.Finish();
  }
  {
    // The plan goes once the pack is written: the indexes read their places from the catalogue.
    std::vector<PlannedFrame> frames;
    std::vector<NewChunk> new_chunks;
    PlanFrames(cuts, store.Catalogue(), frames, new_chunks);
    std::uint64_t new_bytes = 0;
    for (const PlannedFrame& frame : frames) new_bytes += frame.raw_length;
    PhaseMeter packing(progress, BuildPhase::kPacking, cuts.size(), new_bytes);
    packing.Add(FilesWithoutFrames(cuts, frames), 0);
    report.new_pack_bytes =
        WritePack(folder, frames, new_chunks, store.Catalogue(), threads, packing);
    packing.Finish();
  }

  for (Cut& cut : cuts) {
    const chunking::ChunkIndex index =
        store.Catalogue().IndexOf(cut.file->size, DigestOf(cut.file->md5), cut.chunks);
    // Assigning {} would keep the capacity; a swap hands the memory back before the next file.
    std::vector<ChunkSpan>().swap(cut.chunks);
    manifest::IndexName name;
    try {
      report.new_index_bytes += WriteIndex(folder, index, name);
    } catch (const EBZip2Error& error) {
      throw PublishError(cut.file->name + ": its chunk index could not be compressed (bzip2 " +
                         error.what() + ")");
    }
    list.indexes.emplace(cut.file->md5, name);
  }
  CheckIndexes(folder, cuts, list, threads, progress);

  report.large_files = list.indexes.size();
  report.new_indexes = cuts.size();
  report.list_bytes =
      WriteSignedList(options, folder, manifest::ChunkListFileName(options.revision),
                      manifest::WriteChunkList(list));
  return list;
}

}  // namespace tolvane::publish
