#include "worker/plain_main_loop.h"

#include <thread>

namespace tolvane {

void PlainMainLoop::Run() {
  for (;;) {
    // Read before looking for a call: a call sent after the look moves the count past `seen`.
    const std::uint32_t seen = hand_off_.Requests();
    if (hand_off_.RunPending()) continue;
    if (quit_.load(std::memory_order_acquire)) {
      // The loop may be destroyed once Run() returns, so Quit() must be done with it first.
      while (!quit_sent_.load(std::memory_order_acquire)) std::this_thread::yield();
      // A later Run() waits for a Quit() of its own.
      quit_.store(false, std::memory_order_relaxed);
      quit_sent_.store(false, std::memory_order_relaxed);
      return;
    }
    hand_off_.AwaitRequest(seen);
  }
}

void PlainMainLoop::Quit() {
  quit_.store(true, std::memory_order_release);
  hand_off_.Interrupt();
  quit_sent_.store(true, std::memory_order_release);
}

}  // namespace tolvane
