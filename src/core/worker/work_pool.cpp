#include "worker/work_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace tolvane {
namespace {

// Products made per thread before the calling thread takes them: enough to keep every thread busy
// while the slowest of a batch ends, few enough to keep a batch of frames small.
constexpr std::size_t kAheadPerThread = 2;

}  // namespace

unsigned PoolThreads(std::size_t count, unsigned threads) {
  const unsigned asked = threads > 0 ? threads : platform::UsableCores();
  return static_cast<unsigned>(std::clamp<std::size_t>(count, 1, asked));
}

void RunInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job,
                   const std::function<void()>& report) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;  // threads taking jobs, the calling one not counted
  const auto take_jobs = [&] {
    for (std::size_t i; !failed && (i = next++) < count;) {
      try {
        job(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  };
  const auto work = [&] {
    take_jobs();
    const std::lock_guard<std::mutex> lock(mutex);
    --running;
    ended.notify_all();
  };
  {
    std::vector<std::jthread> workers;
    const unsigned wanted = count == 0 ? 0 : PoolThreads(count, threads);
    workers.reserve(wanted);  // so that only the system's refusal of a thread can fail below
    for (unsigned t = report ? 0 : 1; t < wanted; ++t) {
      try {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          ++running;
        }
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        // The system gives no more threads: the jobs run on those there are, the calling one too.
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        break;
      }
    }
    if (!report || workers.empty()) {
      take_jobs();
    } else {
      std::unique_lock<std::mutex> lock(mutex);
      while (!ended.wait_for(lock, std::chrono::milliseconds(200), [&] { return running == 0; })) {
        if (failed) continue;  // the jobs are ending: a report is not asked for again
        lock.unlock();
        try {
          report();
        } catch (...) {
          // A report that fails ends the jobs as a job that fails does.
          lock.lock();
          if (!error) error = std::current_exception();
          failed = true;
          continue;
        }
        lock.lock();
      }
    }
  }  // joins
  if (error) std::rethrow_exception(error);
}

void RunInOrder(std::size_t count, unsigned threads,
                const std::function<std::string(std::size_t)>& make,
                const std::function<void(std::size_t, std::string&)>& take) {
  const std::size_t batch = std::size_t{PoolThreads(count, threads)} * kAheadPerThread;
  std::vector<std::string> products(std::min(batch, count));
  for (std::size_t first = 0; first < count; first += batch) {
    const std::size_t size = std::min(batch, count - first);
    RunInParallel(size, threads, [&](std::size_t i) { products[i] = make(first + i); });
    for (std::size_t i = 0; i < size; ++i) {
      take(first + i, products[i]);
      products[i] = std::string();  // a frame's bytes go as soon as they are taken
    }
  }
}

}  // namespace tolvane
