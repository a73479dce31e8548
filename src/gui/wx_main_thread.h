#pragma once
// The main-thread side in the launcher: a worker's call is queued into the wx event loop and run
// there between the window's own events (also while a modal box is open), while the worker waits.

#include "worker/hand_off.h"
#include "worker/main_thread.h"

namespace tolvane {

class WxMainThread : public MainThread {
 public:
  // Worker threads only.
  void RunOnMainThread(const std::function<void()>& call) override;

 private:
  HandOff hand_off_;
};

}  // namespace tolvane
