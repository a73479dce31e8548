#include "publish/tree/compress.h"

#include <bzlib.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "bzip2/bzip2_stream.h"
#include "digest/md5.h"
#include "platform/file_handle.h"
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

}  // namespace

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
