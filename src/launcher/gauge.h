#pragma once
// The state of a bar gauge of the launcher (file and total progress): progress within 0..maximum,
// drawn as a whole-number percentage. Main thread only; drawing lives with the window.

#include <cstdint>

namespace tolvane {

class GaugeState {
 public:
  std::int32_t Maximum() const { return maximum_; }
  std::int32_t Progress() const { return progress_; }
  // Progress x 100 / maximum, rounded down; 0 when the maximum is 0.
  int Percent() const;

  // A new maximum below the progress lowers the progress to it. Throws Exception "Value must be
  // between 1 and 2147483647" for a negative maximum, which then stays as it was. Each returns
  // true when the drawn percentage changed, the only case in which the gauge is repainted.
  bool SetMaximum(std::int32_t maximum);
  bool SetProgress(std::int32_t progress);

 private:
  std::int32_t maximum_ = 100;
  std::int32_t progress_ = 0;
};

}  // namespace tolvane
