#pragma once
// The blocking hand-off of one call from a worker to the main thread, shared by every main-thread
// side. A call is usually answered within microseconds, far sooner than a sleep and a wake-up
// take, so each side spins briefly before it sleeps; an idle side burns no core.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace tolvane {

class HandOff {
 public:
  // Worker side: publishes `call`, lets `wake` tell the main side to look, and returns when the
  // call has run there; an exception it raised is raised again here. One call at a time.
  void Send(const std::function<void()>& call, const std::function<void()>& wake);

  // Main side: runs the published call, if there is one; true when one ran.
  bool RunPending();
  // Main side: the count of calls and interruptions so far, and a wait for it to move on.
  std::uint32_t Requests() const { return requests_.Value(); }
  void AwaitRequest(std::uint32_t seen) const;
  // Any thread: ends a wait of the main side.
  void Interrupt();

 private:
  // A count that one side moves on and the other waits on. (A plain mutex and condition variable:
  // std::atomic's own wait can miss a wake-up where the library has no futex, as on Windows.)
  class Counter {
   public:
    std::uint32_t Value() const { return value_.load(std::memory_order_acquire); }
    void Advance();
    // Looks again for `spin` before sleeping, for a change that is about to come.
    void AwaitChange(std::uint32_t seen, std::chrono::microseconds spin) const;

   private:
    std::atomic<std::uint32_t> value_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
  };

  std::mutex senders_;
  std::atomic<const std::function<void()>*> call_{nullptr};
  std::exception_ptr error_;
  Counter requests_;
  Counter replies_;
};

}  // namespace tolvane
