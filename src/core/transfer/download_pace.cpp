#include "transfer/download_pace.h"

#include <thread>
#include <utility>

namespace tolvane {
namespace {

// A transfer that falls this far behind the cap (a slow server, a pause between files) starts
// afresh, so that time not used is no credit for a burst later.
constexpr std::chrono::seconds kFreshStart{1};

}  // namespace

DownloadPace::DownloadPace(std::function<Clock::time_point()> now,
                           std::function<void(Clock::time_point)> sleep_until)
    : now_(std::move(now)), sleep_until_(std::move(sleep_until)) {}

void DownloadPace::SetBytesPerSecond(std::int64_t rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  rate_ = rate > 0 ? rate : 0;
  taken_ = 0;
  start_ = {};
}

void DownloadPace::Took(std::int64_t bytes) {
  if (rate_.load(std::memory_order_relaxed) == 0) return;
  Clock::time_point due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t rate = rate_.load();
    if (rate == 0) return;
    const Clock::time_point now = now_();
    const auto scheduled = [&] {
      return start_ + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(static_cast<double>(taken_) / rate));
    };
    if (start_ == Clock::time_point{} || now - scheduled() > kFreshStart) {
      start_ = now;
      taken_ = 0;
    }
    taken_ += bytes;
    due = scheduled();
    if (due <= now) return;
  }
  sleep_until_(due);
}

DownloadPace& DownloadPace::Shared() {
  static DownloadPace pace([] { return Clock::now(); },
                           [](Clock::time_point until) { std::this_thread::sleep_until(until); });
  return pace;
}

}  // namespace tolvane
