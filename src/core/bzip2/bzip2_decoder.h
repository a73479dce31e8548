#pragma once
// The decoder of every .bz2 the update extracts, on our own block decoder (bzip2::MemoryStream),
// which is faster than libbz2's. A small source is read whole and decoded on the reading thread. A
// large stream (or several joined, as pbzip2 writes them) is cut into its blocks by their magics,
// each decoded from its bits where they lie (on several threads, or with one job on the reading
// thread), and the outputs are delivered in order, each block's CRC and its stream's combined CRC
// checked; a magic that lies inside a block's data by chance only costs a retry. Any stream that
// does not decode cleanly this way (damaged, or of a kind our decoder leaves to libbz2) goes
// through libbz2's one-thread TBZDecompressionStream (from the start, delivering only what was not
// delivered yet), so the errors are exactly that stream's. One thread reads; the decoding threads
// end with the object.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bzip2/bzip2_blocks.h"
#include "bzip2/bzip2_memory_stream.h"
#include "bzip2/bzip2_stream.h"
#include "util/stream.h"

namespace tolvane {

struct Bzip2DecoderOptions {
  int jobs = 0;  // decoding threads; 0: one per core; 1: none besides the reading thread
  std::int64_t min_parallel_size = 1 << 20;  // smaller sources are decoded on the reading thread
  // Bit offsets taken for magics besides those found: tests plant false boundaries with it.
  std::vector<std::int64_t> planted_boundaries{};
};

class Bzip2Decoder : public TStream {
 public:
  // The source stands at the start of the compressed data and is read only by this decoder.
  Bzip2Decoder(TStream& source, Bzip2DecoderOptions options = {});
  ~Bzip2Decoder() override;
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  // The decoded bytes in order; 0 at the stream's end. Throws TBZDecompressionStream's errors.
  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Always EBZDecompressionError "Invalid stream operation".
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Only the current position (the decoded bytes delivered) may be asked.
  std::int64_t Seek(std::int64_t offset, Origin origin) override;

  // Compressed bytes taken so far; it never goes back. OnProgress runs after every step of the
  // one-thread stream (as that stream's own event does) and after every block decoded apart.
  std::int64_t Consumed() const { return consumed_; }
  std::function<void()> OnProgress;

 private:
  struct Segment;
  struct Piece;

  bool StartInMemory();
  std::int32_t ReadInMemory(char* buffer, std::int32_t count);
  bool StartParallel();
  void SwitchToOneThread();
  std::int32_t ReadOneThread(char* buffer, std::int32_t count);
  bool NextPiece();
  void Fill();
  bool ReadChunk();
  void CloseSegment(std::int64_t end_bit, bool at_end_magic);
  void Submit(std::shared_ptr<Piece> piece);
  static const bzip2::BitRun& BitsOf(Piece& piece);
  void Wait(const Piece& piece);
  bool Merge(Piece& piece);
  const Segment* SegmentAt(std::int64_t index);
  bool EndStreamAfter(std::int64_t segment_index);
  void Work();
  void DecodePiece(Piece& piece, bzip2::BlockDecoder& blocks);
  void Report(std::int64_t consumed);

  TStream& source_;
  const std::int64_t start_;
  const std::int64_t size_;
  Bzip2DecoderOptions options_;
  std::unique_ptr<TBZDecompressionStream> one_thread_;
  // The reading thread's block decoder, for one of the streams below at a time.
  bzip2::BlockDecoder blocks_;
  // A small source, whole, and our decoder over it.
  std::vector<std::uint8_t> whole_input_;
  std::unique_ptr<bzip2::MemoryStream> whole_;
  std::int64_t delivered_ = 0;
  std::int64_t consumed_ = 0;

  // The reading thread's side of the parallel decoding.
  char level_ = '9';
  bzip2::MagicScanner scanner_;
  std::vector<std::int64_t> planted_;  // not yet passed, in order
  std::vector<std::uint8_t> tail_;     // the source from byte tail_first_ on, not yet in a segment
  std::int64_t tail_first_ = 0;
  std::int64_t read_ = 0;  // source bytes read
  bool source_done_ = false;
  std::int64_t open_begin_ = 32;  // the candidate that begins the segment being read
  bool open_is_end_ = false;
  std::deque<std::shared_ptr<Segment>> segments_;  // from segment number first_segment_ on
  std::int64_t first_segment_ = 0;
  std::int64_t next_segment_ = 0;
  std::int64_t next_submit_ = 0;                  // the next segment that may begin a block
  std::deque<std::shared_ptr<Piece>> in_flight_;  // in stream order
  std::int64_t expected_bit_ = 32;                // where the next block must begin
  std::uint32_t combined_crc_ = 0;
  std::string current_;  // the output being delivered: its first current_size_ bytes
  std::size_t current_size_ = 0;
  std::size_t current_offset_ = 0;
  std::vector<std::string> spares_;  // output buffers to decode into again
  bzip2::BitRun again_bits_;         // a block too large to keep, decoded again here
  std::unique_ptr<bzip2::BlockInMemory> again_;
  bool finished_ = false;

  // Shared with the decoding threads.
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable piece_done_;
  std::deque<std::shared_ptr<Piece>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tolvane
