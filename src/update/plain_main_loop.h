#pragma once
// The main-thread side without a GUI: the main thread sits in Run() and carries out what workers
// send until Quit(). Used by tolvane-sync and the tests.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include "update/main_thread.h"

namespace tolvane {

class PlainMainLoop : public MainThread {
 public:
  // Any thread except the main thread.
  void RunOnMainThread(const std::function<void()>& call) override;

  // Main thread: runs sent calls, in order, until Quit().
  void Run();
  // Any thread; Run() returns after the call it may be running.
  void Quit();

 private:
  std::mutex senders_;  // one call in flight at a time
  std::atomic<const std::function<void()>*> call_{nullptr};
  std::exception_ptr error_;
  std::atomic<std::uint32_t> requests_{0};
  std::atomic<std::uint32_t> replies_{0};
  std::atomic<bool> quit_{false};
  std::atomic<bool> quit_sent_{false};  // Quit() touches nothing of the loop any more
};

}  // namespace tolvane
