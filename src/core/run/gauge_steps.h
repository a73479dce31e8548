#pragma once
// The file-gauge steps of a download that the update worker runs itself, handed to the main thread
// a batch at a time: the view still sees every step, in order, but a download of a million chunks
// costs a hand-off per tick rather than one per chunk. Worker thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tolvane {

class GaugeSteps {
 public:
  using Pass = std::function<void(const std::vector<std::int32_t>& values)>;
  explicit GaugeSteps(Pass pass) : pass_(std::move(pass)) {}

  // Keeps the step, and passes on what was kept once a tick has gone by since the last hand-off.
  void Add(std::int32_t value);
  // Passes on what was kept; what `pass` throws goes on.
  void Flush();

 private:
  // A live gauge still moves 50 times a second.
  static constexpr std::chrono::milliseconds kTick{20};
  Pass pass_;
  std::vector<std::int32_t> values_;
  std::chrono::steady_clock::time_point last_pass_ = std::chrono::steady_clock::now();
};

}  // namespace tolvane
