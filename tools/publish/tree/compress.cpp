#include "publish/tree/compress.h"

#include <bzlib.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "bzip2/bzip2_bytes.h"
#include "bzip2/bzip2_join.h"
#include "bzip2/bzip2_stream.h"
#include "digest/md5.h"
#include "platform/file_handle.h"
#include "platform/process.h"
#include "util/stream.h"

namespace tolvane::publish {
namespace {

constexpr std::size_t kPiece = 1 << 20;

// Ends the library's compression state on every way out.
struct CompressionState {
  bz_stream stream{};
  CompressionState() {
    if (BZ2_bzCompressInit(&stream, 9, 0, 0) != BZ_OK) throw std::runtime_error("bzip2 init");
  }
  ~CompressionState() { BZ2_bzCompressEnd(&stream); }
  CompressionState(const CompressionState&) = delete;
  CompressionState& operator=(const CompressionState&) = delete;
};

// Pieces read ahead per compressing thread: enough that a thread finds the next one while the
// oldest, which the file waits for, is still being compressed elsewhere.
constexpr std::size_t kPiecesPerThread = 3;

// Pieces of one file compressed into one-block streams on threads of their own, handed back in the
// order they were given. The threads end and are joined on every way out.
class PieceCompressors {
 public:
  explicit PieceCompressors(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        if (threads_.empty()) throw;
        break;  // the system gives no more threads: the pieces go to those there are
      }
    }
  }
  ~PieceCompressors() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }
  PieceCompressors(const PieceCompressors&) = delete;
  PieceCompressors& operator=(const PieceCompressors&) = delete;

  std::size_t Threads() const { return threads_.size(); }
  std::size_t InFlight() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return pieces_.size();
  }

  void Give(std::string raw) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      pieces_.push_back({.raw = std::move(raw)});
    }
    changed_.notify_all();
  }

  // The oldest piece's stream once it is made, waited for when `wait`; nothing when no piece is
  // left or, without `wait`, the oldest is not made yet. Throws what compressing it threw.
  std::optional<std::string> Next(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) changed_.wait(lock, [this] { return pieces_.empty() || pieces_.front().made; });
    if (pieces_.empty() || !pieces_.front().made) return std::nullopt;
    Piece oldest = std::move(pieces_.front());
    pieces_.pop_front();
    ++taken_;
    if (oldest.error) std::rethrow_exception(oldest.error);
    return std::move(oldest.packed);
  }

 private:
  struct Piece {
    std::string raw;
    std::string packed = {};
    std::exception_ptr error = {};
    bool made = false;
  };

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return stopping_ || next_ - taken_ < pieces_.size(); });
      if (stopping_) return;
      const std::size_t index = next_++;
      const std::string raw = std::move(pieces_[index - taken_].raw);
      lock.unlock();
      std::string packed;
      std::exception_ptr error;
      try {
        packed = CompressToBzip2(raw);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      Piece& piece = pieces_[index - taken_];  // the oldest is not taken before it is made
      piece.packed = std::move(packed);
      piece.error = error;
      piece.made = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;  // given and not taken back, oldest first
  std::size_t taken_ = 0;     // pieces taken back, the index of pieces_.front()
  std::size_t next_ = 0;      // the index of the next piece to compress
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: joined before what they use goes
};

// Up to `size` bytes of `in`, fewer only at its end.
std::string ReadPiece(TFileStream& in, std::size_t size) {
  std::string piece(size, '\0');
  std::size_t got = 0;
  for (std::int32_t n = 1; got < size && n > 0; got += static_cast<std::size_t>(n)) {
    n = in.Read(piece.data() + got, static_cast<std::int32_t>(size - got));
  }
  piece.resize(got);
  return piece;
}

}  // namespace

Compressed CompressFileInBlocks(const std::string& source, const std::string& target,
                                unsigned threads) {
  TFileStream in(source, TFileStream::Access::kRead);
  TFileStream out(target, TFileStream::Access::kCreate);
  PieceCompressors compressors(threads > 0 ? threads : platform::UsableCores());
  const std::size_t window = compressors.Threads() * kPiecesPerThread;
  bzip2::StreamJoiner joiner;
  MD5Context md5;
  MD5Init(md5);
  Compressed result;
  const auto write = [&] {
    const std::string bytes = joiner.TakeBytes();
    out.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    result.compressed_size += bytes.size();
  };
  const auto join = [&](const auto& wait) {
    for (std::optional<std::string> packed; (packed = compressors.Next(wait())); write()) {
      joiner.Append(*packed);
    }
  };
  for (std::string raw; !(raw = ReadPiece(in, bzip2::kOneBlockPiece)).empty();) {
    MD5Update(md5, raw.data(), static_cast<std::uint32_t>(raw.size()));
    result.original_size += raw.size();
    compressors.Give(std::move(raw));
    join([&] { return compressors.InFlight() >= window; });
  }
  join([] { return true; });
  joiner.Finish();
  write();
  MD5Digest digest;
  MD5Final(digest, md5);
  result.digest = DigestToHex(digest);
  return result;
}

Compressed CompressFile(const std::string& source, const std::string& target) {
  TFileStream in(source, TFileStream::Access::kRead);
  TFileStream out(target, TFileStream::Access::kCreate);
  CompressionState state;
  MD5Context md5;
  MD5Init(md5);
  std::vector<char> input(kPiece);
  std::vector<char> output(kPiece);
  Compressed result;
  bool finishing = false;
  while (true) {
    if (state.stream.avail_in == 0 && !finishing) {
      const std::int32_t got = in.Read(input.data(), static_cast<std::int32_t>(input.size()));
      MD5Update(md5, input.data(), static_cast<std::uint32_t>(got));
      result.original_size += static_cast<std::uint64_t>(got);
      state.stream.next_in = input.data();
      state.stream.avail_in = static_cast<unsigned>(got);
      finishing = got == 0;
    }
    state.stream.next_out = output.data();
    state.stream.avail_out = static_cast<unsigned>(output.size());
    const int code = BZ2_bzCompress(&state.stream, finishing ? BZ_FINISH : BZ_RUN);
    if (code < 0) throw std::runtime_error("bzip2 error " + std::to_string(code) + " in " + source);
    const auto produced = static_cast<std::int32_t>(output.size() - state.stream.avail_out);
    out.WriteBuffer(output.data(), produced);
    result.compressed_size += static_cast<std::uint64_t>(produced);
    if (code == BZ_STREAM_END) break;
  }
  MD5Digest digest;
  MD5Final(digest, md5);
  result.digest = DigestToHex(digest);
  return result;
}

std::string ContentDigest(const std::string& source) {
  MD5Context md5;
  MD5Init(md5);
  const bool read =
      platform::ReadFileSequentially(source, [&md5](const std::uint8_t* bytes, std::size_t size) {
        MD5Update(md5, bytes, static_cast<std::uint32_t>(size));
      });
  if (!read) {
    throw std::runtime_error("cannot read " + source + ": " +
                             platform::ErrorMessage(platform::LastErrorCode()));
  }
  MD5Digest digest;
  MD5Final(digest, md5);
  return DigestToHex(digest);
}

Decoded DecodeFile(const std::string& source,
                   const std::function<void(const char* bytes, std::size_t size)>& take) {
  TFileStream in(source, TFileStream::Access::kRead);
  TBZDecompressionStream decoded(in);
  MD5Context md5;
  MD5Init(md5);
  Decoded result;
  std::vector<char> piece(kPiece);
  for (std::int32_t n;
       (n = decoded.Read(piece.data(), static_cast<std::int32_t>(piece.size()))) > 0;
       result.size += static_cast<std::uint64_t>(n)) {
    MD5Update(md5, piece.data(), static_cast<std::uint32_t>(n));
    if (take) take(piece.data(), static_cast<std::size_t>(n));
  }
  MD5Digest digest;
  MD5Final(digest, md5);
  result.digest = DigestToHex(digest);
  return result;
}

}  // namespace tolvane::publish
