// The core's one pool: every job runs once; a job's exception reaches the calling thread (never
// std::terminate) once every thread has ended, and the jobs not begun are not run; the threads are
// those asked for, or one per core the process may use, and never more than the jobs.

#include "worker/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tolvane {
namespace {

TEST(WorkPool, EveryJobRunsOnce) {
  for (const unsigned threads : {0u, 1u, 3u, 16u}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
      std::vector<std::atomic<int>> runs(count);
      RunInParallel(count, threads, [&](std::size_t i) { ++runs[i]; });
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i], 1) << "job " << i << " of " << count << " on " << threads;
      }
    }
  }
}

TEST(WorkPool, AJobsExceptionReachesTheCallerAfterEveryThreadEnded) {
  struct Case {
    const char* what;
    unsigned threads;
    std::size_t count;
    std::size_t throwing;  // the job that throws
    bool reporting;
  };
  const Case cases[] = {
      {"one thread, the first job", 1, 10, 0, false},
      {"one thread, a later job", 1, 10, 6, false},
      {"several threads", 4, 200, 3, false},
      {"every core", 0, 200, 150, false},
      {"threads while the caller reports", 3, 50, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> running{0};
    std::atomic<std::size_t> begun{0};
    std::string caught;
    try {
      RunInParallel(
          c.count, c.threads,
          [&](std::size_t i) {
            ++running;
            ++begun;
            if (i == c.throwing) {
              --running;
              throw std::runtime_error("job " + std::to_string(i));
            }
            --running;
          },
          c.reporting ? std::function<void()>([] {}) : std::function<void()>());
    } catch (const std::runtime_error& error) {
      caught = error.what();
      EXPECT_EQ(running, 0) << "a job still ran when the exception reached the caller";
    }
    EXPECT_EQ(caught, "job " + std::to_string(c.throwing));
    // On one thread the jobs run in order: none after the one that threw begins.
    if (c.threads == 1) {
      EXPECT_EQ(begun, c.throwing + 1);
    }
  }
}

TEST(WorkPool, TheFirstExceptionOfSeveralIsTheOneRaised) {
  // On one thread the job that throws first is known: job 2, before job 5 could.
  std::string caught;
  try {
    RunInParallel(8, 1, [](std::size_t i) {
      if (i == 2 || i == 5) throw std::runtime_error("job " + std::to_string(i));
    });
  } catch (const std::runtime_error& error) {
    caught = error.what();
  }
  EXPECT_EQ(caught, "job 2");
}

TEST(WorkPool, ProductsAreTakenInOrderAndAFailedMakeReachesTheCaller) {
  std::vector<std::size_t> taken;
  RunInOrder(
      37, 4, [](std::size_t i) { return std::to_string(i); },
      [&](std::size_t i, std::string& product) {
        EXPECT_EQ(product, std::to_string(i));
        taken.push_back(i);
      });
  ASSERT_EQ(taken.size(), 37u);
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
  EXPECT_THROW(RunInOrder(
                   20, 3,
                   [](std::size_t i) -> std::string {
                     if (i == 11) throw std::runtime_error("make");
                     return {};
                   },
                   [](std::size_t, std::string&) {}),
               std::runtime_error);
}

TEST(WorkPool, ThreadsAreThoseAskedOrTheUsableCoresAndNoMoreThanTheJobs) {
  const unsigned cores = platform::UsableCores();
  struct Case {
    std::size_t count;
    unsigned asked;
    unsigned threads;
  };
  const Case cases[] = {
      {0, 0, 1}, {1, 0, 1}, {1000, 0, cores}, {2, 8, 2}, {1000, 8, 8}, {1000, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PoolThreads(c.count, c.asked), c.threads) << c.count << " jobs, " << c.asked;
  }
}

}  // namespace
}  // namespace tolvane
