#include "bzip2/bzip2_decoder.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "bzip2/bzip2_memory_stream.h"
#include "platform/process.h"

namespace tolvane {
namespace {

constexpr std::int32_t kChunk = 1 << 20;  // source bytes read at a time
// A block of level L holds at most L * 100,000 bytes before its last stage, which codes them in
// fewer bits than that plus small tables: no stretch of a real stream goes this long without a
// magic.
std::int64_t MostBlockBits(char level) { return (level - '0' + 1) * 100000LL * 8 * 2; }

const char* const kInvalidOperation = "Invalid stream operation";

// Blocks are decoded apart as if of the largest level, since joined streams may differ in level
// and a block is decoded before it is known which stream it belongs to; the level of its own
// stream is held against it when its turn comes.
constexpr char kLargestLevel = '9';
std::uint32_t MostBytesBeforeRuns(char level) {
  return static_cast<std::uint32_t>(level - '0') * 100000u;
}

// A block's output kept in memory up to this; a block that expands further (long runs of one byte
// reach tens of MB) is only checked by its thread and decoded again when its turn comes.
constexpr std::size_t kMostKeptOutput = 4u << 20;

}  // namespace

namespace {

enum class Decoding { kFailed, kKept, kChecked };

// Decodes a block's bits whole into `output` (a buffer that is reused: only its first `produced`
// bytes count), and gives its CRC and its size before its runs: kKept, kChecked when it decoded
// but was too large to keep, kFailed when the bits are not exactly one good block.
Decoding DecodeBlock(const bzip2::BitRun& bits, std::string& output, std::size_t& produced,
                     std::uint32_t& crc, std::uint32_t& size_before_runs,
                     bzip2::BlockDecoder& blocks) {
  bzip2::BlockInMemory block(bits, kLargestLevel, blocks);
  produced = 0;
  if (block.Failed()) return Decoding::kFailed;
  crc = block.Crc();
  size_before_runs = blocks.SizeBeforeRuns();
  if (output.size() < (1u << 20)) output.resize(1 << 20);
  std::vector<char> scratch;
  for (;;) {
    if (scratch.empty() && produced == output.size()) {
      if (output.size() >= kMostKeptOutput) {
        output = std::string();
        scratch.resize(1 << 20);
      } else {
        output.resize(output.size() * 2);
      }
    }
    if (!scratch.empty()) {
      if (block.Next(scratch.data(), scratch.size()) == 0) break;
    } else if (const std::size_t n = block.Next(output.data() + produced, output.size() - produced);
               n > 0) {
      produced += n;
    } else {
      break;
    }
  }
  if (!scratch.empty()) produced = 0;
  return scratch.empty() ? Decoding::kKept : Decoding::kChecked;
}

}  // namespace

// The bits between two candidates, and whether the first is a block's magic.
struct Bzip2Decoder::Segment {
  bzip2::BitRun bits;
  bool begins_block = false;
  bool ends_at_end_magic = false;
};

// Consecutive segments from a block magic on, decoded as one block on a decoding thread.
struct Bzip2Decoder::Piece {
  std::int64_t first = 0;  // segment numbers
  std::int64_t last = 0;
  std::vector<std::shared_ptr<const Segment>> segments;
  std::uint32_t crc = 0;
  std::uint32_t size_before_runs = 0;
  bzip2::BitRun bits;  // the segments' bits joined, when there are several
  std::string output;  // when kept: its first output_size bytes
  std::size_t output_size = 0;
  bool done = false;
  Decoding decoding = Decoding::kFailed;
};

Bzip2Decoder::Bzip2Decoder(TStream& source, Bzip2DecoderOptions options)
    : source_(source),
      start_(source.Position()),
      size_(source.Size() - start_),
      options_(std::move(options)) {
  source_.SetPosition(start_);
  if (options_.jobs <= 0) options_.jobs = static_cast<int>(platform::UsableCores());
  planted_ = options_.planted_boundaries;
  std::sort(planted_.begin(), planted_.end());
  const bool started = size_ < options_.min_parallel_size ? StartInMemory() : StartParallel();
  if (!started) SwitchToOneThread();
}

Bzip2Decoder::~Bzip2Decoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// The header must be bzip2's; otherwise the one-thread stream says what is wrong.
bool Bzip2Decoder::StartParallel() {
  char header[4] = {};
  if (source_.Read(header, 4) != 4 || std::memcmp(header, "BZh", 3) != 0 || header[3] < '1' ||
      header[3] > '9') {
    return false;
  }
  level_ = header[3];
  tail_.assign(header, header + 4);
  read_ = 4;
  std::vector<bzip2::Candidate> ignored;
  scanner_.Feed(tail_.data(), tail_.size(), ignored);
  tail_.clear();
  tail_first_ = 4;
  if (options_.jobs > 1) {
    for (int i = 0; i < options_.jobs; ++i) threads_.emplace_back([this] { Work(); });
  }
  return true;
}

// A small source is read whole and decoded on this thread by our own decoder.
bool Bzip2Decoder::StartInMemory() {
  whole_input_.resize(static_cast<std::size_t>(size_));
  std::size_t got = 0;
  while (got < whole_input_.size()) {
    const std::int32_t n = source_.Read(whole_input_.data() + got,
                                        static_cast<std::int32_t>(whole_input_.size() - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != whole_input_.size()) return false;
  whole_ = std::make_unique<bzip2::MemoryStream>(whole_input_.data(), whole_input_.size(), blocks_);
  return true;
}

std::int32_t Bzip2Decoder::ReadInMemory(char* buffer, std::int32_t count) {
  const std::size_t got = whole_->Next(buffer, static_cast<std::size_t>(count));
  delivered_ += static_cast<std::int64_t>(got);
  if (static_cast<std::int64_t>(whole_->Consumed()) > consumed_) {
    Report(static_cast<std::int64_t>(whole_->Consumed()));
  }
  if (!whole_->Failed()) return static_cast<std::int32_t>(got);
  whole_.reset();
  whole_input_ = {};
  SwitchToOneThread();
  return static_cast<std::int32_t>(got) +
         ReadOneThread(buffer + got, count - static_cast<std::int32_t>(got));
}

void Bzip2Decoder::SwitchToOneThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();  // blocks not yet begun are not needed any more
  }
  source_.SetPosition(start_);
  one_thread_ = std::make_unique<TBZDecompressionStream>(source_);
  one_thread_->OnProgress = [this](TCustomBZip2Stream&) { Report(source_.Position() - start_); };
  if (delivered_ > 0) one_thread_->Seek(delivered_, Origin::kCurrent);
}

std::int32_t Bzip2Decoder::Read(void* buffer, std::int32_t count) {
  auto* out = static_cast<char*>(buffer);
  if (whole_) return ReadInMemory(out, count);
  if (one_thread_) return ReadOneThread(out, count);
  std::int32_t copied = 0;
  while (copied < count && !one_thread_) {
    if (current_offset_ < current_size_) {
      const auto n = static_cast<std::int32_t>(
          std::min<std::size_t>(current_size_ - current_offset_, count - copied));
      std::memcpy(out + copied, current_.data() + current_offset_, static_cast<std::size_t>(n));
      current_offset_ += static_cast<std::size_t>(n);
      copied += n;
      delivered_ += n;
      continue;
    }
    if (again_) {
      const std::size_t n = again_->Next(out + copied, static_cast<std::size_t>(count - copied));
      copied += static_cast<std::int32_t>(n);
      delivered_ += static_cast<std::int64_t>(n);
      // The block decoded whole on its thread; a second decoding of the same bits cannot fail.
      if (again_->Failed()) throw EBZip2Error(BZ_DATA_ERROR);
      if (n == 0) again_.reset();
      continue;
    }
    if (finished_) return copied;
    if (!NextPiece()) SwitchToOneThread();
  }
  if (copied < count && one_thread_) copied += ReadOneThread(out + copied, count - copied);
  return copied;
}

std::int32_t Bzip2Decoder::ReadOneThread(char* buffer, std::int32_t count) {
  const std::int32_t got = one_thread_->Read(buffer, count);
  delivered_ += got;
  return got;
}

std::int32_t Bzip2Decoder::Write(const void* /*buffer*/, std::int32_t /*count*/) {
  throw EBZDecompressionError(kInvalidOperation);
}

std::int64_t Bzip2Decoder::Seek(std::int64_t offset, Origin origin) {
  if (offset != 0 || origin != Origin::kCurrent) throw EBZDecompressionError(kInvalidOperation);
  return delivered_;
}

void Bzip2Decoder::Report(std::int64_t consumed) {
  consumed_ = std::max(consumed_, consumed);
  if (OnProgress) OnProgress();
}

// The next block in order, decoded; false when the stream does not go on cleanly from here.
bool Bzip2Decoder::NextPiece() {
  Fill();
  if (in_flight_.empty()) return false;
  const std::shared_ptr<Piece> piece = in_flight_.front();
  Wait(*piece);
  if (piece->decoding == Decoding::kFailed && !Merge(*piece)) return false;
  if (piece->segments.front()->bits.begin_bit != expected_bit_ ||
      piece->size_before_runs > MostBytesBeforeRuns(level_)) {
    return false;
  }
  // Work done ahead on stretches that turned out to be inside this block is dropped.
  while (!in_flight_.empty() && in_flight_.front()->first <= piece->last) in_flight_.pop_front();
  next_submit_ = std::max(next_submit_, piece->last + 1);
  // The buffer of the block delivered before goes back to be decoded into again.
  if (current_.size() > 0 && spares_.size() <= static_cast<std::size_t>(options_.jobs)) {
    spares_.push_back(std::move(current_));
  }
  current_ = std::move(piece->output);
  current_size_ = piece->output_size;
  current_offset_ = 0;
  if (piece->decoding == Decoding::kChecked) {
    again_bits_ = BitsOf(*piece);
    again_ = std::make_unique<bzip2::BlockInMemory>(again_bits_, kLargestLevel, blocks_);
  }
  combined_crc_ = bzip2::CombineCrc(combined_crc_, piece->crc);
  const Segment& last = *piece->segments.back();
  expected_bit_ = last.bits.end_bit;
  while (first_segment_ <= piece->last) {
    segments_.pop_front();
    ++first_segment_;
  }
  if (last.ends_at_end_magic && !EndStreamAfter(piece->last)) return false;
  Report(finished_ ? size_ : expected_bit_ / 8);
  return true;
}

// The end magic after segment `segment_index` is a stream's real end: the stream's CRC follows
// it, and the source either ends with the byte that holds that CRC's last bit (the decoding is
// finished) or goes on from the next byte with another stream's header, whose first block is the
// next one expected.
bool Bzip2Decoder::EndStreamAfter(std::int64_t segment_index) {
  const Segment* end = SegmentAt(segment_index + 1);
  if (end == nullptr) return false;
  const std::int64_t crc_bit = end->bits.begin_bit + bzip2::kMagicBits;
  std::uint32_t stored = 0;
  std::vector<const bzip2::BitRun*> runs = {&end->bits};
  if (const Segment* after = SegmentAt(segment_index + 2)) runs.push_back(&after->bits);
  if (!bzip2::ReadBits32(runs, crc_bit, stored) || stored != combined_crc_) return false;
  const std::int64_t next_byte = (crc_bit + 32 + 7) / 8;
  if (next_byte == size_) {
    finished_ = true;
    return true;
  }
  std::uint32_t header = 0;
  if (!bzip2::ReadBits32(runs, next_byte * 8, header) || (header >> 8) != 0x425a68 ||
      (header & 0xff) < '1' || (header & 0xff) > '9') {
    return false;
  }
  level_ = static_cast<char>(header & 0xff);
  combined_crc_ = 0;
  expected_bit_ = (next_byte + 4) * 8;
  return true;
}

// The segment with that number, reading on as far as needed; nothing past the source's end.
const Bzip2Decoder::Segment* Bzip2Decoder::SegmentAt(std::int64_t index) {
  while (index >= next_segment_ && ReadChunk()) {
  }
  if (index < first_segment_ || index >= next_segment_) return nullptr;
  return segments_[static_cast<std::size_t>(index - first_segment_)].get();
}

// Hands blocks to the decoding threads, reading on as needed, until as many are in flight as the
// threads and one more: what they decode waits in memory until its turn, and a block of one
// repeated byte decodes to tens of MB.
void Bzip2Decoder::Fill() {
  while (in_flight_.size() <= static_cast<std::size_t>(options_.jobs)) {
    if (next_submit_ < next_segment_) {
      const auto& segment = segments_[static_cast<std::size_t>(next_submit_ - first_segment_)];
      if (segment->begins_block) {
        auto piece = std::make_shared<Piece>();
        piece->first = piece->last = next_submit_;
        piece->segments.push_back(segment);
        Submit(std::move(piece));
      }
      ++next_submit_;
    } else if (!ReadChunk()) {
      return;
    }
  }
}

// Reads a chunk of the source and cuts it into segments at the magics; false at the end.
bool Bzip2Decoder::ReadChunk() {
  if (source_done_) return false;
  std::vector<std::uint8_t> chunk(kChunk);
  source_.SetPosition(start_ + read_);
  const std::int32_t got = source_.Read(chunk.data(), kChunk);
  chunk.resize(static_cast<std::size_t>(got));
  std::vector<bzip2::Candidate> found;
  scanner_.Feed(chunk.data(), chunk.size(), found);
  tail_.insert(tail_.end(), chunk.begin(), chunk.end());
  read_ += got;
  // Planted boundaries join the found ones once their bits are read.
  for (; !planted_.empty() && planted_.front() + bzip2::kMagicBits <= read_ * 8;
       planted_.erase(planted_.begin())) {
    if (planted_.front() > open_begin_) found.push_back({planted_.front(), false});
  }
  std::sort(found.begin(), found.end(),
            [](const bzip2::Candidate& a, const bzip2::Candidate& b) { return a.bit < b.bit; });
  for (const bzip2::Candidate& candidate : found) {
    if (candidate.bit <= open_begin_) continue;  // the header's, or one already planted
    CloseSegment(candidate.bit, candidate.end);
  }
  // A stretch this long without a magic is no bzip2 block: the rest is left to the one thread.
  // Read ahead of the stream being delivered, the bits may be of a joined stream of a larger level.
  const bool lost = read_ * 8 - open_begin_ > MostBlockBits(kLargestLevel);
  if (got == 0 || lost) {
    source_done_ = true;
    if (!lost) CloseSegment(read_ * 8, false);
  }
  return !source_done_ || got > 0;
}

void Bzip2Decoder::CloseSegment(std::int64_t end_bit, bool next_is_end) {
  auto segment = std::make_shared<Segment>();
  segment->bits.begin_bit = open_begin_;
  segment->bits.end_bit = end_bit;
  segment->begins_block = !open_is_end_;
  segment->ends_at_end_magic = next_is_end;
  const std::int64_t first_byte = open_begin_ / 8;
  const std::int64_t end_byte = (end_bit + 7) / 8;
  const auto from = tail_.begin() + (first_byte - tail_first_);
  segment->bits.bytes.assign(from, tail_.begin() + (end_byte - tail_first_));
  // What the next segment needs starts at the byte that holds its first bit.
  tail_.erase(tail_.begin(), tail_.begin() + (end_bit / 8 - tail_first_));
  tail_first_ = end_bit / 8;
  open_begin_ = end_bit;
  open_is_end_ = next_is_end;

  ++next_segment_;
  segments_.push_back(std::move(segment));
}

void Bzip2Decoder::Submit(std::shared_ptr<Piece> piece) {
  if (!spares_.empty()) {
    piece->output = std::move(spares_.back());
    spares_.pop_back();
  }
  in_flight_.push_back(piece);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(piece));
  }
  work_ready_.notify_one();
}

// The piece's bits: its segment's, or its segments' joined.
const bzip2::BitRun& Bzip2Decoder::BitsOf(Piece& piece) {
  if (piece.segments.size() == 1) return piece.segments.front()->bits;
  std::vector<const bzip2::BitRun*> runs;
  for (const auto& segment : piece.segments) runs.push_back(&segment->bits);
  piece.bits = bzip2::JoinRuns(runs);
  return piece.bits;
}

void Bzip2Decoder::Wait(const Piece& piece) {
  // Without decoding threads the blocks are decoded here, in order, up to this one.
  while (threads_.empty() && !piece.done && !queue_.empty()) {
    const std::shared_ptr<Piece> next = std::move(queue_.front());
    queue_.pop_front();
    DecodePiece(*next, blocks_);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  piece_done_.wait(lock, [&piece] { return piece.done; });
}

// A piece that did not decode may have ended at a magic inside its block: it takes the following
// segments one by one, up to the longest a block can be, and is decoded again here.
bool Bzip2Decoder::Merge(Piece& piece) {
  std::int64_t bits = piece.segments.back()->bits.end_bit - piece.segments.front()->bits.begin_bit;
  while (bits < MostBlockBits(level_)) {
    const Segment* next = SegmentAt(piece.last + 1);
    if (next == nullptr) return false;
    piece.segments.push_back(segments_[static_cast<std::size_t>(piece.last + 1 - first_segment_)]);
    ++piece.last;
    bits += next->bits.end_bit - next->bits.begin_bit;
    piece.decoding = DecodeBlock(BitsOf(piece), piece.output, piece.output_size, piece.crc,
                                 piece.size_before_runs, blocks_);
    if (piece.decoding != Decoding::kFailed) return true;
  }
  return false;
}

void Bzip2Decoder::Work() {
  bzip2::BlockDecoder blocks;
  for (;;) {
    std::shared_ptr<Piece> piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      piece = std::move(queue_.front());
      queue_.pop_front();
    }
    DecodePiece(*piece, blocks);
  }
}

// The piece is this thread's until it is marked done; its segments are never changed.
void Bzip2Decoder::DecodePiece(Piece& piece, bzip2::BlockDecoder& blocks) {
  std::string output = std::move(piece.output);
  std::size_t produced = 0;
  std::uint32_t crc = 0;
  std::uint32_t size_before_runs = 0;
  Decoding decoding = Decoding::kFailed;
  try {
    decoding = DecodeBlock(BitsOf(piece), output, produced, crc, size_before_runs, blocks);
  } catch (const std::bad_alloc&) {
    // Left to the one-thread stream, which needs far less memory.
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    piece.output = std::move(output);
    piece.output_size = produced;
    piece.crc = crc;
    piece.size_before_runs = size_before_runs;
    piece.decoding = decoding;
    piece.done = true;
    if (decoding != Decoding::kChecked) piece.bits = {};
  }
  piece_done_.notify_all();
}

}  // namespace tolvane
