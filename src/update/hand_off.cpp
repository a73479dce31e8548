/*
 * Passes one call at a time to the thread that runs RunPending(), and brings its end or its
 * exception back to the sender. Calls and interrupts raise one counter, replies the other. The
 * `seen` for AwaitRequest() has to be read before looking for a call, or one sent in between could
 * be slept through.
 */
#include "update/hand_off.h"

#include <chrono>
#include <thread>
#include <utility>

namespace tolvane {
namespace {

// Waits until `counter` moves on from `seen`: a brief spin, then a sleep.
void WaitForChange(const std::atomic<std::uint32_t>& counter, std::uint32_t seen) {
  constexpr auto kSpinFor = std::chrono::microseconds(50);
  const auto spin_until = std::chrono::steady_clock::now() + kSpinFor;
  for (int round = 0;; ++round) {
    if (counter.load(std::memory_order_acquire) != seen) return;
    if ((round & 63) == 63 && std::chrono::steady_clock::now() > spin_until) break;
    std::this_thread::yield();
  }
  counter.wait(seen, std::memory_order_acquire);
}

}  // namespace

void HandOff::Send(const std::function<void()>& call, const std::function<void()>& wake) {
  std::lock_guard<std::mutex> one_at_a_time(senders_);
  // Read before the call is published: a later read could already include the reply, and the wait
  // would not end.
  const std::uint32_t replies = replies_.load(std::memory_order_acquire);
  call_.store(&call, std::memory_order_release);
  requests_.fetch_add(1, std::memory_order_release);
  requests_.notify_one();
  if (wake) wake();
  WaitForChange(replies_, replies);
  // Taking the error out keeps the next Send() from throwing it again.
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
  replies_.fetch_add(1, std::memory_order_release);
  replies_.notify_one();
  return true;
}

void HandOff::AwaitRequest(std::uint32_t seen) const { WaitForChange(requests_, seen); }

void HandOff::Interrupt() {
  requests_.fetch_add(1, std::memory_order_release);
  requests_.notify_one();
}

}  // namespace tolvane
