#pragma once
// The file gauge counts in signed 32 bits; a file of 2 GiB or more is shown in units of 2^n bytes,
// the smallest that make its size fit, so that its gauge keeps its range and still moves smoothly.
// Any thread.

#include <cstdint>

namespace tolvane {

class GaugeScale {
 public:
  explicit GaugeScale(std::int64_t maximum) {
    while ((maximum >> shift_) > INT32_MAX) ++shift_;
  }
  std::int32_t operator()(std::int64_t value) const {
    return static_cast<std::int32_t>(value >> shift_);
  }

 private:
  int shift_ = 0;
};

}  // namespace tolvane
