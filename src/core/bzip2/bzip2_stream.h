#pragma once
// Read-only bzip2 decompression over any byte stream, on libbz2 in its fast mode. Used by the
// extraction on the update worker thread; one thread per stream.

#include <bzlib.h>

#include <array>
#include <cstdint>
#include <functional>

#include "util/errors.h"
#include "util/stream.h"

namespace tolvane {

class EBZip2Error : public Exception {
 public:
  using Exception::Exception;
};
class EBZCompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};
class EBZDecompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};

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
  // The source stands at the start of the compressed data. Throws EBZDecompressionError "error %d".
  explicit TBZDecompressionStream(TStream& source);
  ~TBZDecompressionStream() override;

  // Joined streams are read one after the other. Throws EBZip2Error "error %d" for damaged or
  // foreign data and "error -1" for data after a stream's end that is not another stream, and
  // EBZDecompressionError "error -7" when the source ends before the bzip2 stream does.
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
