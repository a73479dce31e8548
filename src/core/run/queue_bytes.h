#pragma once
// The bytes the queue's downloads have brought so far, counted on the downloads' thread as they
// come and read by the update worker, which tells the view. Any thread.

#include <cstdint>
#include <mutex>

#include "run/update_view.h"

namespace tolvane {

class QueueBytes {
 public:
  // `planned`: what the queue's downloads take as planned (a file's parts, or its .bz2).
  explicit QueueBytes(std::int64_t planned) { count_.total = planned; }

  void Came(std::int64_t bytes);  // downloaded now
  void Kept(std::int64_t bytes);  // there already, from an earlier run's partial download
  // A file takes more (or less) than the total held for it: it comes whole after all, or again.
  void Grew(std::int64_t bytes);
  QueueCount Read() const;

 private:
  mutable std::mutex mutex_;
  QueueCount count_;
};

// One file's part of the queue's count: the bytes the total holds for it, what its downloads
// before the one under way brought, and how far the one under way has come. A try begun again
// from an earlier point adds nothing until it passes where the file had been. Downloads' thread.
class QueueShare {
 public:
  QueueShare(QueueBytes* queue, std::int64_t planned) : queue_(queue), total_(planned) {}

  // A download of `size` bytes begins; what came before it stays counted.
  void Begin(std::int64_t size);
  // The download under way holds `received` bytes, of which `kept` bytes are from an earlier run.
  void Holds(std::int64_t received, bool kept = false);

 private:
  QueueBytes* queue_;  // null: nothing is counted
  std::int64_t total_;
  std::int64_t before_ = 0;
  std::int64_t mark_ = 0;
  bool begun_ = false;
};

}  // namespace tolvane
