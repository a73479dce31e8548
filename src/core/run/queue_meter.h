#pragma once
// What a front end tells of the queue's downloads, from the view's notifications: which file of
// how many is under way, the bytes of the total, the speed and the time left. Main thread; times
// are given, so that tests set them.

#include <cstdint>
#include <optional>
#include <string>

#include "run/update_view.h"
#include "transfer/transfer_meter.h"

namespace tolvane {

class QueueMeter {
 public:
  using Clock = TransferMeter::Clock;

  // QueueReady: the queue's downloads begin.
  void Ready(std::int32_t files, std::int64_t bytes, Clock::time_point now);
  // QueueProgress.
  void Progress(const QueueCount& count, Clock::time_point now);
  // SetTotalProgress while the queue is under way: `lines` queued lines are done.
  void LinesDone(std::int32_t lines);
  // A new run begins: nothing is under way.
  void Reset() { meter_.reset(); }

  bool Active() const { return meter_.has_value(); }
  // How far the queue is, in percent of its bytes (of its lines while it has no bytes).
  int Percent() const;
  // The file under way, from 1, and the files queued.
  std::int32_t FileNumber() const;
  std::int32_t Files() const { return files_; }
  // The lines done, and the bytes' meter: what came of the total, the speed, the time left (only
  // while Active()).
  std::int32_t FilesDone() const { return lines_done_; }
  const TransferMeter& Bytes() const { return *meter_; }
  // The player's line (UTF-8): "Файл 3 из 10: 38,7 МБ из 286,1 МБ, 7,8 МБ/с, осталось 32 с";
  // empty while no queue is under way.
  std::string Text() const;

 private:
  std::optional<TransferMeter> meter_;
  std::int32_t files_ = 0;
  std::int32_t lines_done_ = 0;
};

}  // namespace tolvane
