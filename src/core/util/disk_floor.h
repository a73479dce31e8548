#pragma once
// The free space an update leaves on the game's disk, so that a damaged or hostile file (a .bz2
// bomb, a body without end) never fills it, and so that files made at once on several threads
// never take together what each may only take alone. Any thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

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

// The free space of a folder's disk, as the system tells it; nothing when it cannot.
using FreeSpaceOf = std::function<std::optional<std::uint64_t>(const std::string& folder)>;

// The one budget of a run's disk, shared by every thread that writes for it: the floor, and the
// bytes that files whose size is known ahead (files made by parts) were promised and have not
// written yet. A writer that looks as it goes (a download, an extraction) sees the disk less those
// promises, so that it cannot take what a file already made room for.
class DiskBudget {
 public:
  // A promise of bytes on the disk, given back as they are written and whole when it ends.
  class Hold {
   public:
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    // `bytes` of the promise are on the disk now, where the free space shows them.
    void Written(std::uint64_t bytes);

   private:
    friend class DiskBudget;
    Hold(DiskBudget& budget, std::uint64_t bytes) : budget_(&budget), left_(bytes) {}
    DiskBudget* budget_;
    std::uint64_t left_;
  };

  explicit DiskBudget(std::uint64_t floor, FreeSpaceOf free_space = {});
  DiskBudget(const DiskBudget&) = delete;
  DiskBudget& operator=(const DiskBudget&) = delete;

  // Set once as the run starts, before any thread writes.
  void SetFloor(std::uint64_t floor) { floor_ = floor; }
  // How the free space is told, in place of the system's; set before any thread writes (a test
  // gives a disk of its own making, which nothing else on the machine moves).
  void MeasureWith(FreeSpaceOf free_space) { free_space_ = std::move(free_space); }
  std::uint64_t Floor() const { return floor_; }

  // `bytes` promised to a file of `folder`, when the disk keeps its floor after them and after
  // every promise not yet written (always, when the system cannot tell the free space); nothing
  // otherwise.
  std::optional<Hold> Take(const std::string& folder, std::uint64_t bytes);
  // True when the next `kDiskCheckInterval` bytes written in `folder` keep the disk at or above
  // the floor with every promise not yet written set aside (always, when the system cannot tell
  // the free space). A writer that cannot know its size ahead (a download, an extraction) asks
  // this as it goes.
  bool RoomForNext(const std::string& folder) const;

 private:
  std::optional<std::uint64_t> FreeOf(const std::string& folder) const;
  void GiveBack(std::uint64_t bytes);

  std::uint64_t floor_;
  FreeSpaceOf free_space_;
  mutable std::mutex mutex_;
  std::uint64_t promised_ = 0;  // by the holds alive, not yet written
};

}  // namespace tolvane
