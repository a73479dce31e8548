#pragma once
// The speed cap of every download the program makes (the update's files, the full client archive,
// the launcher's own replacement): after each chunk the transfer waits as long as it takes to stay
// at or below the cap on average. Any thread; the transfers share one cap.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace tolvane {

class DownloadPace {
 public:
  using Clock = std::chrono::steady_clock;
  // Tests drive the clock and see the waits.
  DownloadPace(std::function<Clock::time_point()> now,
               std::function<void(Clock::time_point)> sleep_until);

  // 0: no cap.
  void SetBytesPerSecond(std::int64_t rate);
  // After `bytes` came: waits until taking them keeps the average at or below the cap.
  void Took(std::int64_t bytes);

  // The program's own.
  static DownloadPace& Shared();

 private:
  std::function<Clock::time_point()> now_;
  std::function<void(Clock::time_point)> sleep_until_;
  std::mutex mutex_;
  // Read without the lock first: with no cap, a chunk costs one load, not a lock.
  std::atomic<std::int64_t> rate_{0};
  Clock::time_point start_{};
  std::int64_t taken_ = 0;  // since start_
};

}  // namespace tolvane
