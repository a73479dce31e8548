#pragma once
// One phase of a build as it goes, for the build's progress call: its work counted on the threads
// that do it, and reported on the build's thread (whose call may draw on a terminal).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "publish/tree/publisher.h"

namespace tolvane::publish {

class PhaseMeter {
 public:
  // Reports the phase's start. `call` may be empty: nothing is reported then.
  PhaseMeter(const ProgressCall& call, BuildPhase phase, std::size_t files, std::uint64_t bytes);
  PhaseMeter(const PhaseMeter&) = delete;
  PhaseMeter& operator=(const PhaseMeter&) = delete;

  // Work done. Any thread.
  void Add(std::size_t files, std::uint64_t bytes) {
    files_ += files;
    bytes_ += bytes;
  }
  // Says where the phase is. The build's thread.
  void Report();
  // What RunInParallel is to call for reports; empty when nothing is reported, so that the
  // build's thread takes jobs too.
  std::function<void()> Reporter();
  // Says that the phase is done. The build's thread.
  void Finish();

 private:
  const ProgressCall& call_;
  PublishProgress shown_;
  std::atomic<std::size_t> files_{0};
  std::atomic<std::uint64_t> bytes_{0};
};

}  // namespace tolvane::publish
