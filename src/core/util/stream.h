#pragma once
// Byte streams: the abstract stream the decompression reads from, and files as streams.
// A stream is used by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "util/errors.h"

namespace tolvane {

class EStreamError : public Exception {
 public:
  // `system_error`: the platform's error code behind the failure, 0 when none is known.
  explicit EStreamError(const std::string& text, int system_error = 0)
      : Exception(text), system_error_(system_error) {}
  int SystemError() const noexcept { return system_error_; }
  // True when a file could not be opened or read (what was to be read is at fault), false when one
  // could not be made or written (the local disk is).
  virtual bool WhileReading() const noexcept { return false; }

 private:
  int system_error_;
};
// "Stream read error": a read that had to deliver every byte delivered fewer.
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
  bool WhileReading() const noexcept override { return true; }
};
// "Stream write error": fewer bytes written than given.
class EWriteError : public EStreamError {
 public:
  explicit EWriteError(int system_error = 0) : EStreamError("Stream write error", system_error) {}
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  bool WhileReading() const noexcept override { return true; }
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TStream {
 public:
  using Origin = platform::FileHandle::Origin;

  virtual ~TStream() = default;
  // Bytes placed into `buffer`: `count`, fewer at the end, 0 when nothing is left.
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, Origin origin) = 0;

  std::int64_t Position() { return Seek(0, Origin::kCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, Origin::kBeginning); }
  // Found by a seek to the end and back.
  std::int64_t Size();

  void ReadBuffer(void* buffer, std::int32_t count);         // all or EReadError
  void WriteBuffer(const void* buffer, std::int32_t count);  // all or EWriteError

 protected:
  // The platform's error code of the last write that failed, 0 when the stream cannot tell.
  virtual int LastWriteError() const { return 0; }
};

class TFileStream : public TStream {
 public:
  using Access = platform::FileHandle::Access;

  // Throws EFOpenError, or EFCreateError for Access::kCreate, naming the file.
  TFileStream(const std::string& path, Access access);

  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, Origin origin) override;

 protected:
  int LastWriteError() const override { return last_write_error_; }

 private:
  platform::FileHandle file_;
  int last_write_error_ = 0;
};

// Gathers small writes into large ones: the transfers receive 1 KiB at a time, and a system call
// per kilobyte would cap a download. What was written reaches the file at Flush() at the latest;
// on an error path the destructor still writes what it holds, as far as it can.
class TBufferedWriter {
 public:
  explicit TBufferedWriter(TStream& target, std::size_t capacity = 65536);
  ~TBufferedWriter();
  TBufferedWriter(const TBufferedWriter&) = delete;
  TBufferedWriter& operator=(const TBufferedWriter&) = delete;

  void WriteBuffer(const void* buffer, std::int32_t count);  // EWriteError when the file refuses
  void Flush();

 private:
  TStream& target_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace tolvane
