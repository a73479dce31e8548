#pragma once
// Read-only bzip2 decompression over any byte stream, on libbz2 in its fast mode. Used by the
// extraction on the update worker thread; one thread per stream.

#include <bzlib.h>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "util/errors.h"
#include "util/stream.h"

namespace tolvane {

// A stream that libbz2 (or a decoder that answers as it does) refused: its code, below 0, and the
// text "error %d" for the operators' tools and logs. A player reads DecodeErrorText.
class EBZip2Error : public Exception {
 public:
  explicit EBZip2Error(int code) : Exception("error " + std::to_string(code)), code_(code) {}
  // A misuse of the stream rather than a fault of its data (code 0).
  explicit EBZip2Error(const std::string& what) : Exception(what) {}
  int Code() const noexcept { return code_; }

 private:
  int code_ = 0;
};
class EBZCompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};
class EBZDecompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};

// What a reason says of an error that ended a decoding: libbz2's code in words with the code
// (Windows-1251), or the error's own text when it carries no code.
std::string DecodeErrorText(const std::exception& error);

class TCustomBZip2Stream : public TStream {
 public:
  using ProgressEvent = std::function<void(TCustomBZip2Stream& sender)>;

  TCustomBZip2Stream(const TCustomBZip2Stream&) = delete;
  TCustomBZip2Stream& operator=(const TCustomBZip2Stream&) = delete;

  ProgressEvent OnProgress;

 protected:
  explicit TCustomBZip2Stream(TStream& source);
  virtual void Progress();

  TStream& source_;  // not owned, never closed
  std::int64_t source_position_;
  bz_stream record_{};
  std::array<char, 65536> input_;
};

class TBZDecompressionStream : public TCustomBZip2Stream {
 public:
  // The source stands at the start of the compressed data. Throws EBZDecompressionError with
  // libbz2's code.
  explicit TBZDecompressionStream(TStream& source);
  ~TBZDecompressionStream() override;

  // Joined streams are read one after the other. Throws EBZip2Error with libbz2's code for damaged
  // or foreign data and BZ_SEQUENCE_ERROR for data after a stream's end that is not another
  // stream, and EBZDecompressionError BZ_UNEXPECTED_EOF when the source ends before the bzip2
  // stream does.
  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Always EBZDecompressionError "Invalid stream operation".
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Restart (0 from the beginning) or skip forward; anything else is "Invalid stream operation".
  // Returns the count of decompressed bytes delivered so far.
  std::int64_t Seek(std::int64_t offset, Origin origin) override;

 private:
  void StartNextStream();
  void Restart();
  void Skip(std::int64_t count);
  std::int64_t TotalOut() const;

  bool stream_ended_ = false;
  std::int64_t earlier_streams_out_ = 0;  // bytes given by the joined streams before this one
};

}  // namespace tolvane
