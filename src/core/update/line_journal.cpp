/*
 * Collects status texts and gauge values under one mutex and hands them, in the order added, to a
 * thread waiting in Drain. Closing wakes that thread so that it can finish.
 */
#include "update/line_journal.h"

#include <utility>

namespace tolvane {

void LineJournal::Status(std::string text) { Add({Kind::kStatus, 0, std::move(text)}); }

void LineJournal::GaugeMax(std::int32_t maximum) { Add({Kind::kGaugeMax, maximum, {}}); }

void LineJournal::Progress(std::int32_t value) { Add({Kind::kProgress, value, {}}); }

void LineJournal::Add(Entry entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(std::move(entry));
  added_.notify_one();
}

void LineJournal::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  added_.notify_one();
}

void LineJournal::Drain(const Pass& pass) {
  std::vector<Entry> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      added_.wait(lock, [this] { return !entries_.empty() || closed_; });
      // Entries are looked at before closing counts, so what was added before Close still reaches
      // the view.
      if (entries_.empty()) return;
      // Taken a batch at a time, so that the threads adding are never held up by the view.
      batch.clear();
      std::swap(batch, entries_);
    }
    pass(batch);
  }
}

void LineJournal::AwaitClosed() {
  std::unique_lock<std::mutex> lock(mutex_);
  added_.wait(lock, [this] {
    // Clearing inside the condition discards entries at every wake-up until the journal is closed.
    entries_.clear();
    return closed_;
  });
}

}  // namespace tolvane
