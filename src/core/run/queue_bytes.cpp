#include "run/queue_bytes.h"

namespace tolvane {

void QueueBytes::Came(std::int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  count_.done += bytes;
}

void QueueBytes::Kept(std::int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  count_.done += bytes;
  count_.kept += bytes;
}

void QueueBytes::Grew(std::int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  count_.total += bytes;
}

QueueCount QueueBytes::Read() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

void QueueShare::Begin(std::int64_t size) {
  if (queue_ == nullptr) return;
  // The first download is the one the total planned for; a later one (the .bz2 after its parts,
  // or the file fetched again) needs its own size beside what came before it.
  if (begun_) {
    before_ += mark_;
    mark_ = 0;
    const std::int64_t needed = before_ + size;
    queue_->Grew(needed - total_);
    total_ = needed;
  }
  begun_ = true;
}

void QueueShare::Holds(std::int64_t received, bool kept) {
  if (queue_ == nullptr || received <= mark_) return;
  if (kept) {
    queue_->Kept(received - mark_);
  } else {
    queue_->Came(received - mark_);
  }
  mark_ = received;
}

}  // namespace tolvane
