/*
 * Writes a patch as a stream of varints and raw bytes, and replays one against the earlier
 * content. PatchWriter puts the ends out on construction, then a record per Copy or Insert, and
 * Finish closes the stream. PatchReader takes the ends on construction and hands out one checked
 * piece per Next; the bytes of an insert must be drained with ReadNew before Next is called again.
 * ApplyPatch drives that loop through a fixed buffer, so memory does not grow with the file.
 */
#include "delta_formats/file_patch.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "util/hex.h"

namespace tolvane::patching {
namespace {

constexpr std::string_view kHeader = "TolvanePatch|1\n";
constexpr std::size_t kMaxVarintBytes = 10;

}  // namespace

PatchWriter::PatchWriter(TStream& out, const PatchEnds& ends) : out_(out), ends_(ends) {
  out_.WriteBuffer(kHeader.data(), static_cast<std::int32_t>(kHeader.size()));
  Put(ends.old_size);
  out_.WriteBuffer(ends.old_md5.data(), static_cast<std::int32_t>(ends.old_md5.size()));
  Put(ends.new_size);
  out_.WriteBuffer(ends.new_md5.data(), static_cast<std::int32_t>(ends.new_md5.size()));
}

// Seven bits go out per byte, lowest first, with 0x80 set while more follow: 300 becomes 0xAC
// 0x02. The do-while makes 0 still write one byte, which the end record needs.
void PatchWriter::Put(std::uint64_t value) {
  std::uint8_t bytes[kMaxVarintBytes];
  std::int32_t count = 0;
  do {
    bytes[count] = static_cast<std::uint8_t>(value & 0x7f);
    value >>= 7;
    if (value != 0) bytes[count] |= 0x80;
    ++count;
  } while (value != 0);
  out_.WriteBuffer(bytes, count);
}

void PatchWriter::Copy(std::uint64_t old_offset, std::uint64_t length) {
  if (length == 0) return;
  // The low bit tells a copy from new bytes: 5 bytes copied give tag 11, 5 bytes inserted give tag
  // 10.
  Put(length << 1 | 1);
  Put(old_offset);
  written_ += length;
}

void PatchWriter::Insert(const std::uint8_t* data, std::size_t size) {
  // An empty insert would write tag 0, which the reader takes for the end record.
  if (size == 0) return;
  Put(std::uint64_t{size} << 1);
  out_.WriteBuffer(data, static_cast<std::int32_t>(size));
  written_ += size;
}

void PatchWriter::Finish() {
  // Checked before the end record goes out, so a patch whose pieces do not add up is never closed
  // as a complete one.
  if (written_ != ends_.new_size) throw std::logic_error("the patch's pieces miss its new size");
  Put(0);
  out_.Flush();
}

PatchReader::PatchReader(TStream& in) : in_(in) {
  char header[kHeader.size()];
  Take(reinterpret_cast<std::uint8_t*>(header), sizeof header);
  if (std::string_view(header, sizeof header) != kHeader) {
    throw EPatchUnusable("not a patch of this format");
  }
  ends_.old_size = Varint();
  Take(ends_.old_md5.data(), ends_.old_md5.size());
  ends_.new_size = Varint();
  Take(ends_.new_md5.data(), ends_.new_md5.size());
}

void PatchReader::Refill() {
  at_ = 0;
  held_ =
      static_cast<std::size_t>(in_.Read(buffer_.data(), static_cast<std::int32_t>(buffer_.size())));
  if (held_ == 0) throw EPatchUnusable("the patch ends before its end record");
}

std::uint8_t PatchReader::Byte() {
  if (at_ == held_) Refill();
  return buffer_[at_++];
}

// Copies what the buffer holds and refills as often as needed, so a field may straddle two reads
// of the stream.
void PatchReader::Take(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    if (at_ == held_) Refill();
    const std::size_t count = std::min(size, held_ - at_);
    std::memcpy(out, buffer_.data() + at_, count);
    at_ += count;
    out += count;
    size -= count;
  }
}

std::uint64_t PatchReader::Varint() {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kMaxVarintBytes; ++i) {
    const std::uint8_t byte = Byte();
    // Nine bytes carry 63 bits, so the tenth may add only the last one. A value above 1 there
    // would overflow or ask for an eleventh byte.
    if (i == kMaxVarintBytes - 1 && byte > 1) break;
    value |= std::uint64_t{byte & 0x7fu} << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  throw EPatchUnusable("a number of the patch is longer than 64 bits");
}

std::optional<PatchPiece> PatchReader::Next() {
  if (new_pending_ != 0) throw std::logic_error("the new bytes of a piece were left unread");
  const std::uint64_t tag = Varint();
  if (tag == 0) {
    if (made_ != ends_.new_size) throw EPatchUnusable("the patch ends short of the new size");
    std::uint8_t beyond = 0;
    // The end must hold in both places: no bytes left in the buffer, and none still to come from
    // the stream.
    if (at_ != held_ || in_.Read(&beyond, 1) != 0) {
      throw EPatchUnusable("bytes follow the patch's end record");
    }
    return std::nullopt;
  }
  PatchPiece piece{.length = tag >> 1, .old_offset = std::nullopt};
  // made_ never exceeds new_size, so this subtraction cannot wrap, whereas made_ + length could
  // with a huge length. The check on the earlier content below is ordered for the same reason.
  if (piece.length > ends_.new_size - made_) {
    throw EPatchUnusable("the patch's pieces run past the new size");
  }
  if ((tag & 1) != 0) {
    const std::uint64_t offset = Varint();
    if (offset > ends_.old_size || piece.length > ends_.old_size - offset) {
      throw EPatchUnusable("the patch copies from past the end of the earlier content");
    }
    piece.old_offset = offset;
  } else {
    new_pending_ = piece.length;
  }
  made_ += piece.length;
  return piece;
}

void PatchReader::ReadNew(std::uint8_t* out, std::size_t size) {
  if (size > new_pending_) throw std::logic_error("more new bytes read than the piece holds");
  Take(out, size);
  new_pending_ -= size;
}

// The end record is checked only after the last piece, so `made` may have taken bytes by the time
// this throws. The content is not hashed here; the MD5s go back to the caller in the ends.
PatchEnds ApplyPatch(TStream& in, const ReadEarlier& earlier, const TakeMade& made) {
  PatchReader reader(in);
  std::vector<std::uint8_t> bytes(1 << 20);
  while (const std::optional<PatchPiece> piece = reader.Next()) {
    for (std::uint64_t done = 0; done < piece->length;) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), piece->length - done));
      if (piece->old_offset) {
        earlier(*piece->old_offset + done, bytes.data(), count);
      } else {
        reader.ReadNew(bytes.data(), count);
      }
      made(bytes.data(), count);
      done += count;
    }
  }
  return reader.Ends();
}

std::string PatchFileName(const std::array<std::uint8_t, 16>& name) {
  return HexOf(name) + ".patch";
}

}  // namespace tolvane::patching
