#pragma once
// Work spread over the cores the process may use: jobs in any order, or products made ahead in
// parallel and taken in order. Called from any thread, which takes jobs too unless it reports
// progress; the other threads are joined before these return, on every path, and the first
// exception a job throws is raised again on the calling thread.

#include <cstddef>
#include <functional>
#include <string>

namespace tolvane {

// The threads that `count` jobs run on when `threads` are asked for (0: one per core the process
// may use): no more than there are jobs, at least one.
unsigned PoolThreads(std::size_t count, unsigned threads = 0);

// Runs `job(i)` for every i below `count` on PoolThreads(count, threads) threads. The first
// exception a job throws stops the jobs not begun and is rethrown once every thread has ended.
// With `report`, the calling thread takes no jobs: it calls `report` about five times a second
// while they run.
void RunInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job,
                   const std::function<void()>& report = {});

// Makes the products of every i below `count` on PoolThreads(count, threads) threads, a few per
// thread ahead of the one taken, and hands each to `take` on the calling thread in the order of i.
// What is held at once stays bounded whatever `count` is. An exception of `make` or `take` ends it
// as one of RunInParallel's jobs does.
void RunInOrder(std::size_t count, unsigned threads,
                const std::function<std::string(std::size_t)>& make,
                const std::function<void(std::size_t, std::string&)>& take);

}  // namespace tolvane
