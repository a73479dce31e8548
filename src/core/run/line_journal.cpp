#include "run/line_journal.h"

#include <chrono>
#include <utility>

namespace tolvane {
namespace {

// How long gauge steps may wait for the drainer: a live gauge still moves 50 times a second.
constexpr std::chrono::milliseconds kTick{20};

}  // namespace

void LineJournal::Status(std::string text) { Add({Kind::kStatus, 0, std::move(text)}); }

void LineJournal::GaugeMax(std::int32_t maximum) { Add({Kind::kGaugeMax, maximum, {}}); }

void LineJournal::Progress(std::int32_t value) { Add({Kind::kProgress, value, {}}); }

void LineJournal::Add(Entry entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Past the bound a step takes the place of the step before it: the gauge ends where it would
  // have, only without every step on the way. Statuses and gauge maxima are always kept.
  if (entry.kind == Kind::kProgress && entries_.size() >= kMostWaiting &&
      entries_.back().kind == Kind::kProgress) {
    entries_.back().value = entry.value;
    return;
  }
  const bool wake = entry.kind != Kind::kProgress;
  entries_.push_back(std::move(entry));
  if (wake) added_.notify_one();
}

void LineJournal::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  added_.notify_one();
}

void LineJournal::Drain(const Pass& pass, const Tick& tick) {
  std::vector<Entry> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A gauge step wakes no one: it goes on with the next status or at the next tick, so that a
      // download of a million chunks costs the drainer a few dozen wake-ups a second, not a
      // million.
      if (entries_.empty() && !closed_) added_.wait_for(lock, kTick);
      if (entries_.empty() && closed_) return;
      // Taken a batch at a time, so that the threads adding are never held up by the view.
      batch.clear();
      std::swap(batch, entries_);
    }
    if (!batch.empty()) pass(batch);
    if (tick) tick();
  }
}

void LineJournal::AwaitClosed() {
  std::unique_lock<std::mutex> lock(mutex_);
  added_.wait(lock, [this] {
    entries_.clear();
    return closed_;
  });
}

}  // namespace tolvane
