#include "publish/chunks/chunk_catalogue.h"

#include <cstring>
#include <stdexcept>

namespace tolvane::publish {

// The hash is BLAKE2b: any eight of its bytes are as good as a hash table's own mix.
std::size_t ChunkHashKey::operator()(const chunking::ChunkHash& hash) const {
  std::uint64_t word = 0;
  std::memcpy(&word, hash.data(), sizeof word);
  return static_cast<std::size_t>(word);
}

std::uint32_t ChunkCatalogue::AddPack(const chunking::PackName& pack) {
  const auto [at, added] = pack_ids_.emplace(pack.hash, static_cast<std::uint32_t>(packs_.size()));
  if (added) packs_.push_back(pack);
  return at->second;
}

std::uint32_t ChunkCatalogue::AddFrame(const chunking::Frame& frame) {
  const auto [at, added] = frame_ids_.emplace(std::pair{frame.pack, frame.offset},
                                              static_cast<std::uint32_t>(frames_.size()));
  if (added) frames_.push_back(frame);
  return at->second;
}

void ChunkCatalogue::AddChunk(const chunking::ChunkHash& hash, const Place& place) {
  chunks_.emplace(hash, place);
}

const ChunkCatalogue::Place* ChunkCatalogue::Find(const chunking::ChunkHash& hash) const {
  const auto found = chunks_.find(hash);
  return found == chunks_.end() ? nullptr : &found->second;
}

chunking::ChunkIndex ChunkCatalogue::IndexOf(std::uint64_t file_size, const MD5Digest& md5,
                                             const std::vector<chunking::ChunkSpan>& chunks) const {
  chunking::ChunkIndex index;
  index.file_size = file_size;
  index.md5 = md5;
  std::map<std::uint32_t, std::uint32_t> local_packs;
  std::map<std::uint32_t, std::uint32_t> local_frames;
  index.chunks.reserve(chunks.size());
  for (const chunking::ChunkSpan& chunk : chunks) {
    const Place* place = Find(chunk.hash);
    if (place == nullptr) throw std::logic_error("a chunk of the file lies in no pack");
    const chunking::Frame& frame = frames_[place->frame];
    const auto [pack, new_pack] =
        local_packs.emplace(frame.pack, static_cast<std::uint32_t>(index.packs.size()));
    if (new_pack) index.packs.push_back(packs_[frame.pack]);
    const auto [local, new_frame] =
        local_frames.emplace(place->frame, static_cast<std::uint32_t>(index.frames.size()));
    if (new_frame) {
      chunking::Frame copy = frame;
      copy.pack = pack->second;
      index.frames.push_back(copy);
    }
    index.chunks.push_back({.hash = chunk.hash,
                            .length = chunk.length,
                            .frame = local->second,
                            .offset_in_frame = place->offset_in_frame});
  }
  return index;
}

}  // namespace tolvane::publish
