#pragma once
// Where every chunk that a new index may point at lies: the packs on the server and their frames,
// and per chunk hash its frame and place in the decoded frame. Filled from the kept indexes and
// then from the pack a build writes; one thread. A chunk costs a few dozen bytes here, so a
// catalogue of many gigabytes of chunks still fits.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "delta_formats/chunk_index.h"

namespace tolvane::publish {

struct ChunkHashKey {
  std::size_t operator()(const chunking::ChunkHash& hash) const;
};

class ChunkCatalogue {
 public:
  struct Place {
    std::uint32_t frame = 0;  // as AddFrame numbered it
    std::uint32_t offset_in_frame = 0;
  };

  std::uint32_t AddPack(const chunking::PackName& pack);
  // The same frame added twice (from two indexes that share it) is one frame.
  std::uint32_t AddFrame(const chunking::Frame& frame);
  // A chunk already known keeps its first place.
  void AddChunk(const chunking::ChunkHash& hash, const Place& place);

  const Place* Find(const chunking::ChunkHash& hash) const;

  // The index of a file cut into `chunks` (in file order), each chunk found here: the packs and
  // frames it names are numbered in the order of first use.
  chunking::ChunkIndex IndexOf(std::uint64_t file_size, const MD5Digest& md5,
                               const std::vector<chunking::ChunkSpan>& chunks) const;

 private:
  std::vector<chunking::PackName> packs_;
  std::map<chunking::ChunkHash, std::uint32_t> pack_ids_;
  std::vector<chunking::Frame> frames_;
  std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint32_t> frame_ids_;  // pack, offset
  std::unordered_map<chunking::ChunkHash, Place, ChunkHashKey> chunks_;
};

}  // namespace tolvane::publish
