#include "transfer/transfer_meter.h"

#include <algorithm>

namespace tolvane {
namespace {

// The speed is measured over this much of the recent past: long enough to smooth a bursty line,
// short enough to follow a change.
constexpr std::chrono::seconds kSpeedWindow{5};
constexpr std::chrono::milliseconds kShortestMeasure{1000};
constexpr std::chrono::milliseconds kSampleStep{100};

}  // namespace

void TransferMeter::Note(std::int64_t done, Clock::time_point now, std::int64_t kept) {
  done_ = done;
  const std::int64_t came = done - kept;
  // Notes come with every chunk; one sample per tenth of a second is plenty.
  if (samples_.size() >= 2 && now - samples_[samples_.size() - 2].first < kSampleStep) {
    samples_.back() = {now, came};
    return;
  }
  samples_.emplace_back(now, came);
  while (samples_.size() > 2 && now - samples_[1].first >= kSpeedWindow) samples_.pop_front();
}

double TransferMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return 0;
  const auto& [first_time, first_done] = samples_.front();
  const auto& [last_time, last_done] = samples_.back();
  const auto span = last_time - first_time;
  if (span < kShortestMeasure) return 0;
  return static_cast<double>(last_done - first_done) / std::chrono::duration<double>(span).count();
}

std::optional<std::chrono::seconds> TransferMeter::Left() const {
  const double speed = BytesPerSecond();
  if (speed <= 0 || total_ <= 0) return std::nullopt;
  const double seconds = static_cast<double>(std::max<std::int64_t>(total_ - done_, 0)) / speed;
  return std::chrono::seconds(static_cast<std::int64_t>(seconds + 0.999));
}

std::string TransferMeter::Text() const {
  // A finished transfer has no time left to tell, whatever the speed says.
  return TransferLine(done_, total_, BytesPerSecond(), done_ < total_ ? Left() : std::nullopt);
}

}  // namespace tolvane
