#pragma once
// The patch of a large file from one published content to the next, for a player whose copy is
// exactly the earlier one: in the order of the new file, ranges of the earlier content to copy
// and the bytes that are new. It needs no index and no cutting of the copy, and holds about the
// bytes that really changed. Its bytes, published as one bzip2 stream:
//   "TolvanePatch|1\n", the earlier content's size (varint) and MD5 (16 bytes), the new
//   content's size and MD5;
//   records: varint (length << 1 | 1), varint offset in the earlier content: copy that range;
//            varint (length << 1), then that many bytes: new bytes;
//   varint 0: the end, after which nothing follows.
// Reading trusts nothing: every length and offset is checked against the sizes as it comes.
// Any thread; a writer or a reader is used by one.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "digest/md5.h"
#include "util/stream.h"

namespace tolvane::patching {

// Why a patch's bytes are no sound patch (English, for the log).
class EPatchUnusable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PatchEnds {
  std::uint64_t old_size = 0;
  MD5Digest old_md5{};
  std::uint64_t new_size = 0;
  MD5Digest new_md5{};
};

// A piece of the new file: copied from the earlier content at `old_offset`, or new bytes.
struct PatchPiece {
  std::uint64_t length = 0;
  std::optional<std::uint64_t> old_offset;
};

class PatchWriter {
 public:
  PatchWriter(TStream& out, const PatchEnds& ends);
  void Copy(std::uint64_t old_offset, std::uint64_t length);
  void Insert(const std::uint8_t* data, std::size_t size);
  // The end record; throws std::logic_error when the pieces do not add up to the new size.
  void Finish();

 private:
  void Put(std::uint64_t value);
  TBufferedWriter out_;
  PatchEnds ends_;
  std::uint64_t written_ = 0;
};

class PatchReader {
 public:
  // Reads the patch's ends from `in` (the decoded patch). Throws EPatchUnusable, and what `in`
  // throws.
  explicit PatchReader(TStream& in);
  const PatchEnds& Ends() const { return ends_; }
  // The next piece, checked against the sizes; nothing after the end record, once the stream was
  // found to end there. The bytes of a piece of new bytes are read with ReadNew before the next.
  std::optional<PatchPiece> Next();
  void ReadNew(std::uint8_t* out, std::size_t size);

 private:
  void Refill();
  std::uint8_t Byte();
  void Take(std::uint8_t* out, std::size_t size);
  std::uint64_t Varint();

  TStream& in_;
  PatchEnds ends_;
  std::array<std::uint8_t, 1 << 16> buffer_{};
  std::size_t at_ = 0;
  std::size_t held_ = 0;
  std::uint64_t made_ = 0;         // bytes of the new file the pieces so far give
  std::uint64_t new_pending_ = 0;  // new bytes of the current piece not yet read
};

// Reads `size` bytes of the earlier content at `offset` into `out`; throws to stop.
using ReadEarlier = std::function<void(std::uint64_t offset, std::uint8_t* out, std::size_t size)>;
// Takes the next bytes of the new content; throws to stop.
using TakeMade = std::function<void(const std::uint8_t* data, std::size_t size)>;

// The new content the patch in `in` makes of the earlier content, handed to `made` in order; the
// patch's ends. Throws EPatchUnusable, and what the callbacks and `in` throw.
PatchEnds ApplyPatch(TStream& in, const ReadEarlier& earlier, const TakeMade& made);

// The file name of a published patch, named by the BLAKE2b of its bytes, under the chunk folder.
std::string PatchFileName(const std::array<std::uint8_t, 16>& name);

}  // namespace tolvane::patching
