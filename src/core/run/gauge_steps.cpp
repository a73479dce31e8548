#include "run/gauge_steps.h"

namespace tolvane {

void GaugeSteps::Add(std::int32_t value) {
  values_.push_back(value);
  if (std::chrono::steady_clock::now() - last_pass_ >= kTick) Flush();
}

void GaugeSteps::Flush() {
  last_pass_ = std::chrono::steady_clock::now();
  if (values_.empty()) return;
  // Cleared before the pass, so that a view that throws does not see the same steps again.
  const std::vector<std::int32_t> batch = std::move(values_);
  values_.clear();
  pass_(batch);
}

}  // namespace tolvane
