#pragma once
// The speed and the time left of a long download, from the bytes done at the moments its owner
// notes them, and the line that tells a player both: "1,2 ГБ из 3,0 ГБ, 11,5 МБ/с, осталось 2 мин
// 40 с". One owner thread; times are given, so that tests set them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

// The sizes and durations that the meter's readers print beside its line come with it.
#include "texts/quantities.h"

namespace tolvane {

class TransferMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // `total`: the bytes the whole transfer takes (0 or less: unknown).
  explicit TransferMeter(std::int64_t total) : total_(total) {}

  // `done` bytes of the total are there at `now`, `kept` of them from an earlier download. The
  // first note is the base; bytes kept, whenever they are found, do not count as speed.
  void Note(std::int64_t done, Clock::time_point now, std::int64_t kept = 0);
  void SetTotal(std::int64_t total) { total_ = total; }

  // Bytes per second over the last few seconds; 0 before a second has passed.
  double BytesPerSecond() const;
  // The time the rest takes at that speed; nothing while it is unknown.
  std::optional<std::chrono::seconds> Left() const;
  std::int64_t Done() const { return done_; }
  std::int64_t Total() const { return total_; }

  // The player's line, in UTF-8: what is done of the total, the speed and the time left, each
  // when known.
  std::string Text() const;

 private:
  std::int64_t total_;
  std::int64_t done_ = 0;
  // The bytes that came, without those kept, oldest first.
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;
};

}  // namespace tolvane
