#include "run/queue_meter.h"

#include <algorithm>

#include "texts/outcome_texts.h"

namespace tolvane {

void QueueMeter::Ready(std::int32_t files, std::int64_t bytes, Clock::time_point now) {
  files_ = files;
  lines_done_ = 0;
  meter_.emplace(bytes);
  meter_->Note(0, now);
}

void QueueMeter::Progress(const QueueCount& count, Clock::time_point now) {
  if (!meter_) return;
  meter_->SetTotal(count.total);
  meter_->Note(count.done, now, count.kept);
}

// The end of the downloads sets the total gauge back to 0: the lines done stay done.
void QueueMeter::LinesDone(std::int32_t lines) {
  if (meter_) lines_done_ = std::clamp(std::max(lines_done_, lines), 0, files_);
}

int QueueMeter::Percent() const {
  if (!meter_) return 0;
  const std::int64_t total = meter_->Total();
  const double part = total > 0 ? static_cast<double>(meter_->Done()) / static_cast<double>(total)
                      : files_ > 0 ? static_cast<double>(lines_done_) / files_
                                   : 1.0;
  return static_cast<int>(std::clamp(part, 0.0, 1.0) * 100);
}

std::int32_t QueueMeter::FileNumber() const { return std::min(lines_done_ + 1, files_); }

std::string QueueMeter::Text() const {
  if (!meter_) return {};
  return texts::QueueLine(FileNumber(), files_, meter_->Text());
}

}  // namespace tolvane
