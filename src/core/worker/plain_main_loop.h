#pragma once
// The main-thread side without a GUI: the main thread sits in Run() and carries out what workers
// send until Quit(). Used by tolvane-sync and the tests.

#include <atomic>
#include <functional>

#include "worker/hand_off.h"
#include "worker/main_thread.h"

namespace tolvane {

class PlainMainLoop : public MainThread {
 public:
  // Any thread except the main thread.
  void RunOnMainThread(const std::function<void()>& call) override { hand_off_.Send(call, {}); }

  // Main thread: runs sent calls, in order, until Quit(); then it may run again.
  void Run();
  // Any thread; Run() returns after the call it may be running.
  void Quit();

 private:
  HandOff hand_off_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> quit_sent_{false};  // Quit() touches nothing of the loop any more
};

}  // namespace tolvane
