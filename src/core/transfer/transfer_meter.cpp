#include "transfer/transfer_meter.h"

#include <algorithm>
#include <cstdio>

namespace tolvane {
namespace {

// The speed is measured over this much of the recent past: long enough to smooth a bursty line,
// short enough to follow a change.
constexpr std::chrono::seconds kSpeedWindow{5};
constexpr std::chrono::milliseconds kShortestMeasure{1000};
constexpr std::chrono::milliseconds kSampleStep{100};

// A number with a decimal comma, as Russian writes it.
std::string Decimal(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  std::string result = text;
  for (char& c : result) {
    if (c == '.') c = ',';
  }
  return result;
}

}  // namespace

void TransferMeter::Note(std::int64_t done, Clock::time_point now) {
  done_ = done;
  // Notes come with every chunk; one sample per tenth of a second is plenty.
  if (samples_.size() >= 2 && now - samples_[samples_.size() - 2].first < kSampleStep) {
    samples_.back() = {now, done};
    return;
  }
  samples_.emplace_back(now, done);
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
  std::string text = SizeText(done_);
  if (total_ > 0) text += " из " + SizeText(total_);
  if (const double speed = BytesPerSecond(); speed > 0) {
    text += ", " + SizeText(static_cast<std::int64_t>(speed)) + "/с";
  }
  if (const auto left = Left(); left && done_ < total_) {
    text += ", осталось " + DurationText(*left);
  }
  return text;
}

std::string SizeText(std::int64_t bytes) {
  const double value = static_cast<double>(bytes);
  if (bytes >= (std::int64_t{1} << 30)) return Decimal(value / (1 << 30), 2) + " ГБ";
  if (bytes >= (std::int64_t{1} << 20)) return Decimal(value / (1 << 20), 1) + " МБ";
  return Decimal(value / 1024, 0) + " КБ";
}

std::string DurationText(std::chrono::seconds duration) {
  const std::int64_t total = duration.count();
  char text[48];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld ч %02lld мин", static_cast<long long>(total / 3600),
                  static_cast<long long>(total % 3600 / 60));
  } else if (total >= 60) {
    std::snprintf(text, sizeof text, "%lld мин %02lld с", static_cast<long long>(total / 60),
                  static_cast<long long>(total % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld с", static_cast<long long>(total));
  }
  return text;
}

}  // namespace tolvane
