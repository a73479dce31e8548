/*
 * Decompresses bzip2 data from a source stream through libbz2, with one bz_stream record carrying
 * the state between calls. Read refills the input buffer when it runs empty, feeds the
 * decompressor until the caller's buffer is full, and goes on to a joined stream when data follows
 * an ended one. Seek works only by decompressing: forward by throwing output away, back to the
 * start by setting the decompressor up again. The source's position is remembered after it is
 * read, so that Read can put it back if it was moved between calls.
 */
#include "bzip2/bzip2_stream.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "texts/failure_reasons.h"

namespace tolvane {
namespace {

// BZ2_bzRead's own code for a source that ends inside the compressed stream.
constexpr int kUnexpectedEnd = BZ_UNEXPECTED_EOF;

// libbz2 takes a null result as out of memory, so a negative count is refused before the casts
// could turn it into a huge size.
void* Allocate(void* /*opaque*/, int items, int size) {
  if (items < 0 || size < 0) return nullptr;
  return std::malloc(static_cast<std::size_t>(items) * static_cast<std::size_t>(size));
}

void Release(void* /*opaque*/, void* block) { std::free(block); }

const char* const kInvalidOperation = "Invalid stream operation";

}  // namespace

std::string DecodeErrorText(const std::exception& error) {
  // The cast gives null for any other kind of exception, and code 0 marks a misuse; both fall back
  // to the error's own text.
  const auto* decoding = dynamic_cast<const EBZip2Error*>(&error);
  return decoding && decoding->Code() != 0 ? reasons::Bzip2ErrorText(decoding->Code())
                                           : std::string(error.what());
}

TCustomBZip2Stream::TCustomBZip2Stream(TStream& source)
    : source_(source), source_position_(source.Position()) {
  record_.bzalloc = Allocate;
  record_.bzfree = Release;
  record_.opaque = nullptr;
  record_.next_in = input_.data();
  // With no input yet, the first Read starts by filling the buffer from the source.
  record_.avail_in = 0;
}

void TCustomBZip2Stream::Progress() {
  if (OnProgress) OnProgress(*this);
}

TBZDecompressionStream::TBZDecompressionStream(TStream& source) : TCustomBZip2Stream(source) {
  if (const int result = BZ2_bzDecompressInit(&record_, 0, 0); result < 0) {
    throw EBZDecompressionError(result);
  }
}

TBZDecompressionStream::~TBZDecompressionStream() { BZ2_bzDecompressEnd(&record_); }

std::int32_t TBZDecompressionStream::Read(void* buffer, std::int32_t count) {
  record_.next_out = static_cast<char*>(buffer);
  record_.avail_out = static_cast<unsigned>(count);
  if (source_.Position() != source_position_) source_.SetPosition(source_position_);
  while (record_.avail_out > 0) {
    if (record_.avail_in == 0) {
      const std::int32_t got =
          source_.Read(input_.data(), static_cast<std::int32_t>(input_.size()));
      if (got == 0) {
        // The end of the data is the end of the source; it must also be the end of the stream,
        // or the transfer was cut short.
        if (!stream_ended_) throw EBZDecompressionError(kUnexpectedEnd);
        return count - static_cast<std::int32_t>(record_.avail_out);
      }
      record_.avail_in = static_cast<unsigned>(got);
      record_.next_in = input_.data();
      source_position_ = source_.Position();
    }
    if (stream_ended_) StartNextStream();
    const int result = BZ2_bzDecompress(&record_);
    if (result < 0) throw EBZip2Error(result);
    // Only noted here: if output is still wanted, a source with nothing more gives a short count,
    // while further bytes, left over or newly read, lead to StartNextStream.
    if (result == BZ_STREAM_END) stream_ended_ = true;
    Progress();
  }
  return count;
}

std::int32_t TBZDecompressionStream::Write(const void* /*buffer*/, std::int32_t /*count*/) {
  throw EBZDecompressionError(kInvalidOperation);
}

std::int64_t TBZDecompressionStream::Seek(std::int64_t offset, Origin origin) {
  if (offset == 0 && origin == Origin::kBeginning) {
    Restart();
  } else if ((offset >= 0 && origin == Origin::kCurrent) ||
             (origin == Origin::kBeginning && offset > TotalOut())) {
    // With 100 bytes given so far, a seek to 150 from the beginning skips 50.
    Skip(origin == Origin::kBeginning ? offset - TotalOut() : offset);
  } else {
    throw EBZDecompressionError(kInvalidOperation);
  }
  return TotalOut();
}

// Data after a stream's end is taken as another stream when it begins with a bzip2 header, as
// `bzip2 -dc` takes joined streams; anything else is refused with the code libbz2 gives for data
// after the end.
void TBZDecompressionStream::StartNextStream() {
  // The four header bytes may straddle two reads of the source: with 2 left, they move to the
  // buffer's front and 2 more are read in behind them.
  if (record_.avail_in < 4) {
    std::memmove(input_.data(), record_.next_in, record_.avail_in);
    record_.next_in = input_.data();
    while (record_.avail_in < 4) {
      const std::int32_t got = source_.Read(input_.data() + record_.avail_in,
                                            static_cast<std::int32_t>(4 - record_.avail_in));
      if (got <= 0) break;
      record_.avail_in += static_cast<unsigned>(got);
    }
    source_position_ = source_.Position();
  }
  const char* header = record_.next_in;
  if (record_.avail_in < 4 || std::memcmp(header, "BZh", 3) != 0 || header[3] < '1' ||
      header[3] > '9') {
    throw EBZip2Error(BZ_SEQUENCE_ERROR);
  }
  // The header was looked at but not consumed, because the new decompressor has to read it itself.
  char* const next_in = record_.next_in;
  const unsigned avail_in = record_.avail_in;
  // Taken before the new set-up, which resets libbz2's own output counters to zero.
  earlier_streams_out_ = TotalOut();
  int result = BZ2_bzDecompressEnd(&record_);
  if (result >= 0) result = BZ2_bzDecompressInit(&record_, 0, 0);
  if (result < 0) throw EBZDecompressionError(result);
  record_.next_in = next_in;
  record_.avail_in = avail_in;
  stream_ended_ = false;
}

void TBZDecompressionStream::Restart() {
  int result = BZ2_bzDecompressEnd(&record_);
  if (result >= 0) result = BZ2_bzDecompressInit(&record_, 0, 0);
  if (result < 0) throw EBZDecompressionError(result);
  // Input still in the buffer belongs to the old position, so it is dropped.
  record_.next_in = input_.data();
  record_.avail_in = 0;
  stream_ended_ = false;
  earlier_streams_out_ = 0;
  source_.SetPosition(0);
  source_position_ = 0;
}

void TBZDecompressionStream::Skip(std::int64_t count) {
  std::array<char, 4096> discard;
  // A skip of 10000 goes as two blocks of 4096 and a last one of 1808.
  for (std::int64_t block = 0; block < count / 4096; ++block) {
    ReadBuffer(discard.data(), static_cast<std::int32_t>(discard.size()));
  }
  ReadBuffer(discard.data(), static_cast<std::int32_t>(count % 4096));
}

std::int64_t TBZDecompressionStream::TotalOut() const {
  // The high half is widened before the shift, or its bits would be lost: high 1 and low 5 give
  // 4294967301.
  return earlier_streams_out_ +
         static_cast<std::int64_t>((static_cast<std::uint64_t>(record_.total_out_hi32) << 32) |
                                   record_.total_out_lo32);
}

}  // namespace tolvane
