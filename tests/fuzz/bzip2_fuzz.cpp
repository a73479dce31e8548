// The bzip2 stream on any bytes: it ends with the data or with the library's error, what it
// delivers whole is what libbz2 makes of the same bytes read as joined streams, and our decoder,
// block-parallel and on a whole source, delivers the same bytes and the same error.

#include <bzlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bzip2/bzip2_decoder.h"
#include "bzip2/bzip2_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The input as a read-only stream.
class MemoryStream : public tolvane::TStream {
 public:
  MemoryStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::int32_t Read(void* buffer, std::int32_t count) override {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), size_ - position_);
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return static_cast<std::int32_t>(n);
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, Origin origin) override {
    const std::int64_t base = origin == Origin::kBeginning ? 0
                              : origin == Origin::kCurrent ? static_cast<std::int64_t>(position_)
                                                           : static_cast<std::int64_t>(size_);
    position_ = static_cast<std::size_t>(
        std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(size_)));
    return static_cast<std::int64_t>(position_);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

constexpr std::size_t kMostOutput = 4 << 20;  // inputs that expand further are not compared

// Everything a decoder delivers, up to kMostOutput and one byte more, and its error text.
std::string ReadAll(tolvane::TStream& decoder, std::string& error) {
  std::string out;
  try {
    std::vector<char> buffer(65536);
    for (std::int32_t count; (count = decoder.Read(buffer.data(), 65536)) > 0;) {
      out.append(buffer.data(), static_cast<std::size_t>(count));
      if (out.size() > kMostOutput) break;
    }
  } catch (const tolvane::EBZip2Error& failure) {
    error = failure.what();
  }
  return out;
}

// What libbz2 makes of bytes that are whole streams, one after another (the caller knows they are).
std::string Libbz2Streams(const std::uint8_t* data, std::size_t size) {
  std::string out;
  std::vector<char> buffer(65536);
  while (size > 0) {
    bz_stream stream{};
    Check(BZ2_bzDecompressInit(&stream, 0, 0) == BZ_OK);
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    stream.avail_in = static_cast<unsigned int>(size);
    int result = BZ_OK;
    while (result == BZ_OK) {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<unsigned int>(buffer.size());
      result = BZ2_bzDecompress(&stream);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    Check(result == BZ_STREAM_END);
    data += size - stream.avail_in;
    size = stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryStream source(data, size);
  std::string error;
  std::string ours;
  {
    tolvane::TBZDecompressionStream stream(source);
    ours = ReadAll(stream, error);
  }
  MemoryStream again(data, size);
  std::string parallel_error;
  {
    tolvane::Bzip2Decoder parallel(again, {.jobs = 2, .min_parallel_size = 0});
    Check(ReadAll(parallel, parallel_error) == ours && parallel_error == error);
  }
  MemoryStream whole_source(data, size);
  std::string whole_error;
  {
    tolvane::Bzip2Decoder whole(whole_source, {.jobs = 1, .min_parallel_size = INT64_MAX});
    Check(ReadAll(whole, whole_error) == ours && whole_error == error);
  }
  if (!error.empty() || ours.size() > kMostOutput) return 0;
  Check(ours == Libbz2Streams(data, size));
  return 0;
}
