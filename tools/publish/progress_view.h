#pragma once
// A build's progress as the operator sees it on standard output. On a terminal: the phase that
// runs, with its bar, files and bytes done of its totals and the rate, redrawn in place. Elsewhere
// (a pipe, a CI log): a line as each phase starts, and while one runs a line every few seconds,
// so that a short build says only its phases. Main thread.

#include <chrono>
#include <cstdio>

#include "publish/tree/publisher.h"

namespace tolvane::publish {

class ProgressView {
 public:
  ProgressView(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void Show(const PublishProgress& progress);
  // Ends the line drawn on a terminal, before what follows it is printed.
  void End();

 private:
  using Clock = std::chrono::steady_clock;

  void Draw(const PublishProgress& progress, Clock::time_point now);
  void Print(const PublishProgress& progress, Clock::time_point now);

  std::FILE* out_;
  bool terminal_;
  bool started_ = false;  // a phase was shown
  bool drawn_ = false;    // a line is drawn on the terminal and not ended
  BuildPhase phase_ = BuildPhase::kReading;
  Clock::time_point phase_start_ = {};
  Clock::time_point last_shown_ = {};
};

}  // namespace tolvane::publish
