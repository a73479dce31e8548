#pragma once
// The new content of a file made from its parts: each chunk in the index's order, from the
// player's copy where it has it, else from the fetched frames, each chunk's hash checked as it is
// written; or the fetched patch applied to the copy. The MD5 of the whole is given for the caller
// to judge. Memory is a few decoded frames. Install threads.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "delta/delta_plan.h"
#include "digest/md5.h"

namespace tolvane::delta {

// Why the parts did not make the file (UTF-8, for the log); the file then comes whole.
class EPartsUnusable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AssemblyHooks {
  // After each chunk written, with the bytes of the file written so far; may throw to stop.
  std::function<void(std::uint64_t written)> progress = [](std::uint64_t) {};
};

// Where each fetched frame lies in the file of fetched ranges: the ranges one after another in
// the plan's order.
std::vector<std::int64_t> FramePlaces(const DeltaPlan& plan);

// Writes the new content into `fresh` (made anew) from `fetched` (the plan's ranges) and the
// player's copy `local`. Throws EPartsUnusable when a chunk does not check or a part cannot be
// read, and EStreamError when `fresh` cannot be written.
MD5Digest AssembleFile(const DeltaPlan& plan, const std::string& fetched, const std::string& local,
                       const std::string& fresh, const AssemblyHooks& hooks);

// The same for a plan by patch: `fetched` holds the patch, applied to the player's copy `local`.
MD5Digest AssemblePatched(const DeltaPlan& plan, const std::string& fetched,
                          const std::string& local, const std::string& fresh,
                          const AssemblyHooks& hooks);

}  // namespace tolvane::delta
