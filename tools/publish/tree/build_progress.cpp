/*
 * Counts a phase's work in atomics and copies them into `shown_`, which has no lock and so is left
 * to the build's thread, for each progress call.
 */
#include "publish/tree/build_progress.h"

#include <algorithm>

namespace tolvane::publish {

// `call_` is a reference, so the caller's function must outlive the meter.
PhaseMeter::PhaseMeter(const ProgressCall& call, BuildPhase phase, std::size_t files,
                       std::uint64_t bytes)
    : call_(call), shown_{.phase = phase, .files_total = files, .bytes_total = bytes} {
  if (call_) call_(shown_);
}

void PhaseMeter::Report() {
  if (!call_) return;
  // Neither count goes past its total, whichever thread counted last.
  shown_.files_done = std::min<std::size_t>(files_, shown_.files_total);
  shown_.bytes_done = std::min<std::uint64_t>(bytes_, shown_.bytes_total);
  call_(shown_);
}

std::function<void()> PhaseMeter::Reporter() {
  if (!call_) return {};
  // Holds `this`: the meter must outlive the run that calls it.
  return [this] { Report(); };
}

void PhaseMeter::Finish() {
  files_ = shown_.files_total;
  bytes_ = shown_.bytes_total;
  Report();
}

}  // namespace tolvane::publish
