#include "update/plain_main_loop.h"

#include <chrono>
#include <thread>
#include <utility>

namespace tolvane {
namespace {

// Waits until `counter` moves on from `seen`. A hand-off is usually answered within microseconds,
// far sooner than a sleep and a wake-up take, so it spins briefly first; then it sleeps, so that an
// idle side burns no core.
std::uint32_t WaitForChange(const std::atomic<std::uint32_t>& counter, std::uint32_t seen) {
  constexpr auto kSpinFor = std::chrono::microseconds(50);
  const auto spin_until = std::chrono::steady_clock::now() + kSpinFor;
  for (int round = 0;; ++round) {
    const std::uint32_t now = counter.load(std::memory_order_acquire);
    if (now != seen) return now;
    if ((round & 63) == 63 && std::chrono::steady_clock::now() > spin_until) break;
    std::this_thread::yield();
  }
  counter.wait(seen, std::memory_order_acquire);
  return counter.load(std::memory_order_acquire);
}

}  // namespace

void PlainMainLoop::RunOnMainThread(const std::function<void()>& call) {
  std::lock_guard<std::mutex> one_at_a_time(senders_);
  const std::uint32_t replies = replies_.load(std::memory_order_acquire);
  call_.store(&call, std::memory_order_release);
  requests_.fetch_add(1, std::memory_order_release);
  requests_.notify_one();
  WaitForChange(replies_, replies);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void PlainMainLoop::Run() {
  for (;;) {
    // Read before looking for a call: a call sent after the look moves the counter past `seen`.
    const std::uint32_t seen = requests_.load(std::memory_order_acquire);
    if (const std::function<void()>* call = call_.exchange(nullptr, std::memory_order_acq_rel)) {
      try {
        (*call)();
      } catch (...) {
        error_ = std::current_exception();
      }
      replies_.fetch_add(1, std::memory_order_release);
      replies_.notify_one();
      continue;
    }
    if (quit_.load(std::memory_order_acquire)) {
      // The loop may be destroyed once Run() returns, so Quit() must be done with it first.
      while (!quit_sent_.load(std::memory_order_acquire)) std::this_thread::yield();
      return;
    }
    WaitForChange(requests_, seen);
  }
}

void PlainMainLoop::Quit() {
  quit_.store(true, std::memory_order_release);
  requests_.fetch_add(1, std::memory_order_release);
  requests_.notify_one();
  quit_sent_.store(true, std::memory_order_release);
}

}  // namespace tolvane
