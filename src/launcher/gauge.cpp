#include "launcher/gauge.h"

#include <algorithm>

#include "util/errors.h"

namespace tolvane {

int GaugeState::Percent() const {
  if (maximum_ == 0) return 0;
  // Widened to 64 bits because progress x 100 can exceed 32 bits; 2 of 3 gives 66.
  return static_cast<int>(static_cast<std::int64_t>(progress_) * 100 / maximum_);
}

bool GaugeState::SetMaximum(std::int32_t maximum) {
  // Checked before anything changes; a maximum that is never negative also keeps the clamp in
  // SetProgress valid.
  if (maximum < 0) throw Exception("Value must be between 1 and 2147483647");
  const int before = Percent();
  maximum_ = maximum;
  progress_ = std::min(progress_, maximum_);
  return Percent() != before;
}

bool GaugeState::SetProgress(std::int32_t progress) {
  const int before = Percent();
  progress_ = std::clamp(progress, 0, maximum_);
  return Percent() != before;
}

}  // namespace tolvane
