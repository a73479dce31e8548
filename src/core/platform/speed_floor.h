#pragma once
// The floor speed of a transfer: a server that sends, while its reader waits, less than the floor
// on average over a window (a byte every few seconds, say) is given up like a stalled one. Only
// the time spent waiting for bytes counts, so a reader that pauses (a busy disk, a modal window)
// never makes a good server look slow. Both HTTP back ends use it.

#include <chrono>
#include <cstdint>

namespace tolvane::platform {

class SpeedFloor {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // A floor of 0 bytes per second is none.
  SpeedFloor(std::int64_t bytes_per_second, std::chrono::milliseconds window)
      : bytes_per_second_(bytes_per_second), window_(window) {}

  // Adds a wait of `waited` in which `bytes` came. False once a whole window of waiting brought
  // less than the floor; each window is judged on its own.
  bool Note(Duration waited, std::int64_t bytes) {
    if (bytes_per_second_ <= 0) return true;
    waited_ += waited;
    bytes_ += bytes;
    if (waited_ < window_) return true;
    const auto waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited_).count();
    const bool fast_enough = bytes_ * 1000 >= bytes_per_second_ * waited_ms;
    waited_ = Duration::zero();
    bytes_ = 0;
    return fast_enough;
  }

 private:
  std::int64_t bytes_per_second_;
  Duration window_;
  Duration waited_ = Duration::zero();
  std::int64_t bytes_ = 0;
};

}  // namespace tolvane::platform
