#pragma once
// A stream over bytes in memory: reads from them, writes append to them, and it moves anywhere,
// so that tests can read and write streams without files and move them behind a reader's back.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "util/stream.h"

namespace tolvane::testing {

class MemoryStream : public TStream {
 public:
  explicit MemoryStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}
  std::int32_t Read(void* buffer, std::int32_t count) override {
    const auto n = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(bytes_.size()) - position_, 0, count));
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  std::int32_t Write(const void* buffer, std::int32_t count) override {
    bytes_.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
    return count;
  }
  std::int64_t Seek(std::int64_t offset, Origin origin) override {
    if (origin == Origin::kCurrent) offset += position_;
    if (origin == Origin::kEnd) offset += static_cast<std::int64_t>(bytes_.size());
    return position_ = offset;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::int64_t position_ = 0;
};

}  // namespace tolvane::testing
