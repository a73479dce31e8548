#include "util/disk_floor.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"

namespace tolvane {

std::uint64_t DiskFloor(std::uint64_t reserve, std::optional<std::uint64_t> free_at_start) {
  if (!free_at_start || *free_at_start >= reserve) return reserve;
  // With a 256 MiB reserve, 100 MiB free gives a floor of 50 MiB, and 200 MiB free gives 136 MiB.
  return *free_at_start - std::min(*free_at_start / 2, kBelowReserveAllowance);
}

DiskBudget::Hold::Hold(Hold&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), left_(std::exchange(other.left_, 0)) {}

DiskBudget::Hold::~Hold() {
  if (budget_) budget_->GiveBack(left_);
}

void DiskBudget::Hold::Written(std::uint64_t bytes) {
  bytes = std::min(bytes, left_);
  left_ -= bytes;
  budget_->GiveBack(bytes);
}

DiskBudget::DiskBudget(std::uint64_t floor, FreeSpaceOf free_space)
    : floor_(floor), free_space_(std::move(free_space)) {}

std::optional<std::uint64_t> DiskBudget::FreeOf(const std::string& folder) const {
  return free_space_ ? free_space_(folder) : platform::FreeDiskSpace(folder);
}

std::optional<DiskBudget::Hold> DiskBudget::Take(const std::string& folder, std::uint64_t bytes) {
  // The free space is read under the lock: a promise written meanwhile would be counted twice
  // (once gone from the disk, once still promised) or, worse, not at all.
  std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<std::uint64_t> free = FreeOf(folder);
  if (free && *free < floor_ + promised_ + bytes) return std::nullopt;
  promised_ += bytes;
  return Hold(*this, bytes);
}

bool DiskBudget::RoomForNext(const std::string& folder) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<std::uint64_t> free = FreeOf(folder);
  return !free || *free >= floor_ + promised_ + kDiskCheckInterval;
}

void DiskBudget::GiveBack(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  promised_ -= bytes;
}

}  // namespace tolvane
