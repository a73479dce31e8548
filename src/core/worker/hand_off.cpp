#include "worker/hand_off.h"

#include <chrono>
#include <thread>
#include <utility>

namespace tolvane {
void HandOff::Counter::Advance() {
  value_.fetch_add(1, std::memory_order_release);
  // Taken once so that a waiter that has just found the old value is asleep before the wake-up.
  { const std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

// A brief spin, then a sleep.
void HandOff::Counter::AwaitChange(std::uint32_t seen, std::chrono::microseconds spin) const {
  const auto spin_until = std::chrono::steady_clock::now() + spin;
  for (int round = 0; spin.count() > 0; ++round) {
    if (Value() != seen) return;
    if ((round & 63) == 63 && std::chrono::steady_clock::now() > spin_until) break;
    std::this_thread::yield();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return Value() != seen; });
}

void HandOff::Send(const std::function<void()>& call, const std::function<void()>& wake) {
  std::lock_guard<std::mutex> one_at_a_time(senders_);
  const std::uint32_t replies = replies_.Value();
  call_.store(&call, std::memory_order_release);
  requests_.Advance();
  if (wake) wake();
  // The reply comes as soon as the main thread has carried the call out: worth a moment's spin.
  replies_.AwaitChange(replies, std::chrono::microseconds(50));
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

bool HandOff::RunPending() {
  const std::function<void()>* call = call_.exchange(nullptr, std::memory_order_acq_rel);
  if (call == nullptr) return false;
  try {
    (*call)();
  } catch (...) {
    error_ = std::current_exception();
  }
  replies_.Advance();
  return true;
}

// The next request may be long in coming: a long spin here would take a core from the workers at
// every hand-off (50 us of it were half the context switches of an update on two cores). A short
// one still catches a worker's next call of a burst.
void HandOff::AwaitRequest(std::uint32_t seen) const {
  requests_.AwaitChange(seen, std::chrono::microseconds(0));
}

void HandOff::Interrupt() { requests_.Advance(); }

}  // namespace tolvane
