/*
 * Works out how much disk space must stay free and tests whether a folder's disk still has more
 * than that.
 */
#include "util/disk_floor.h"

#include <algorithm>

#include "platform/files.h"

namespace tolvane {

std::uint64_t DiskFloor(std::uint64_t reserve, std::optional<std::uint64_t> free_at_start) {
  if (!free_at_start || *free_at_start >= reserve) return reserve;
  // With a 256 MiB reserve, 100 MiB free gives a floor of 50 MiB, and 200 MiB free gives 136 MiB.
  return *free_at_start - std::min(*free_at_start / 2, kBelowReserveAllowance);
}

bool RoomAboveFloor(const std::string& folder, std::uint64_t floor) {
  const std::optional<std::uint64_t> free = platform::FreeDiskSpace(folder);
  return !free || *free >= floor + kDiskCheckInterval;
}

}  // namespace tolvane
