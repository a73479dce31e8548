#pragma once
// The free space an update leaves on the game's disk, so that a damaged or hostile file (a .bz2
// bomb, a body without end) never fills it. Any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

// The free space an update leaves on the game's disk by default.
inline constexpr std::uint64_t kDefaultDiskReserve = 256u << 20;

// The floor of one run: the reserve; or, on a disk already below the reserve when the run starts,
// what is free then less a small allowance (half of it, at most kBelowReserveAllowance), so that
// small files still install and nothing takes the rest. Nothing known of the free space: the
// reserve.
inline constexpr std::uint64_t kBelowReserveAllowance = 64u << 20;
std::uint64_t DiskFloor(std::uint64_t reserve, std::optional<std::uint64_t> free_at_start);

// How often, in bytes written, a writer looks at the free space: each look asks for this much above
// the floor.
inline constexpr std::int64_t kDiskCheckInterval = 1 << 20;

// True when the next `kDiskCheckInterval` bytes written in `folder` keep the disk at or above
// `floor` (always, when the system cannot tell the free space).
bool RoomAboveFloor(const std::string& folder, std::uint64_t floor);

}  // namespace tolvane
