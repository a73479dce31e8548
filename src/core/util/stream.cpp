#include "util/stream.h"

#include <cstring>
#include <utility>

namespace tolvane {

std::int64_t TStream::Size() {
  const std::int64_t position = Seek(0, Origin::kCurrent);
  const std::int64_t size = Seek(0, Origin::kEnd);
  // Without this seek the next Read would start at the end.
  Seek(position, Origin::kBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::int32_t count) {
  // A negative count throws as well when the stream is a file: its Read returns 0, which differs
  // from count.
  if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(LastWriteError());
}

TFileStream::TFileStream(const std::string& path, Access access) {
  if (const int error = file_.Open(path, access); error != 0) {
    const std::string detail = "file \"" + path + "\". " + platform::ErrorMessage(error);
    if (access == Access::kCreate) throw EFCreateError("Cannot create " + detail, error);
    throw EFOpenError("Cannot open " + detail, error);
  }
}

std::int32_t TFileStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int64_t done = file_.Read(buffer, static_cast<std::size_t>(count));
  if (done < 0) throw EReadError();
  return static_cast<std::int32_t>(done);
}

std::int32_t TFileStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int64_t done = file_.Write(buffer, static_cast<std::size_t>(count));
  // A short write stopped on an error too (a full disk, say), which the platform still holds.
  if (done < count) last_write_error_ = platform::LastErrorCode();
  return done < 0 ? 0 : static_cast<std::int32_t>(done);
}

std::int64_t TFileStream::Seek(std::int64_t offset, Origin origin) {
  return file_.Seek(offset, origin);
}

TBufferedWriter::TBufferedWriter(TStream& target, std::size_t capacity)
    : target_(target), buffer_(capacity) {}

TBufferedWriter::~TBufferedWriter() {
  try {
    Flush();
  } catch (const EStreamError&) {
    // Only reached on an error path; the error already on its way is the one that counts.
  }
}

void TBufferedWriter::WriteBuffer(const void* buffer, std::int32_t count) {
  const auto size = static_cast<std::size_t>(count);
  // With 65000 of 65536 bytes used, 1024 more do not fit: the 65000 go out first, which keeps the
  // bytes in order.
  if (used_ + size > buffer_.size()) Flush();
  if (size >= buffer_.size()) {
    target_.WriteBuffer(buffer, count);
    return;
  }
  std::memcpy(buffer_.data() + used_, buffer, size);
  used_ += size;
}

void TBufferedWriter::Flush() {
  // Zeroed before the write, so that after a write that throws, the destructor's Flush does not
  // send the same bytes again.
  const std::size_t pending = std::exchange(used_, 0);
  target_.WriteBuffer(buffer_.data(), static_cast<std::int32_t>(pending));
}

}  // namespace tolvane
