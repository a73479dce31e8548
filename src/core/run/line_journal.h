#pragma once
// What the work on one queued file tells the player (its status texts and file-gauge steps), kept
// in order until the update worker passes it on, so that work done ahead of its turn reaches the
// view exactly as if it were done then (but for the gauge steps of a drainer far behind, which the
// journal bounds by keeping only the last of a run of them). The work's threads add, one at a
// time; the update worker drains.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tolvane {

class LineJournal {
 public:
  enum class Kind : std::uint8_t { kStatus, kGaugeMax, kProgress };
  struct Entry {
    Kind kind;
    std::int32_t value;  // of the gauge
    std::string text;    // the status
  };
  // Gauge steps come with every chunk of a download (a KiB): a drainer this many entries behind (a
  // slow view, a file worked ahead of its turn) would otherwise hold a step for every KiB of a
  // body of any length.
  static constexpr std::size_t kMostWaiting = 1 << 16;

  // Entries are passed on in batches, each as long as what had come.
  using Pass = std::function<void(const std::vector<Entry>& batch)>;
  // Runs on the drainer's thread at every tick of the wait, whether entries came or not.
  using Tick = std::function<void()>;

  void Status(std::string text);
  void GaugeMax(std::int32_t maximum);  // of the file gauge
  void Progress(std::int32_t value);    // of the file gauge
  // No entry follows.
  void Close();

  // Passes every entry to `pass` in order, waiting for more until the journal is closed, and runs
  // `tick` (when given) as the wait goes. When either throws, the error goes on.
  void Drain(const Pass& pass, const Tick& tick = {});
  // Waits until the journal is closed, dropping what it holds.
  void AwaitClosed();

 private:
  void Add(Entry entry);

  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<Entry> entries_;  // not yet passed on
  bool closed_ = false;
};

}  // namespace tolvane
