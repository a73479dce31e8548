#pragma once
// The work on a file that comes by its changed parts: the planned ranges of the packs fetched
// into its download file, then the file made from them and the player's copy beside its target.
// Neither fails the file: when the parts cannot be had or do not make it, the caller fetches it
// whole, and `parts_note` says why for the log. Install threads; throw only WorkStopped.

#include <cstdint>
#include <functional>

#include "run/queued_file.h"

namespace tolvane {

// Every range fetched, the route at the make; otherwise what came is removed, and the route turns
// to the .bz2.
void FetchParts(FileWork& work, const std::function<void(std::int64_t)>& wrote);

// Sets the outcome kReady when the made file has the digest asked for; otherwise the route stands
// at parts unusable, with what was made and fetched removed. The file's size is first promised by
// its disk budget (none: no bound); a file it cannot promise fails with the disk's reserve as its
// reason, what was fetched removed, for the whole file would need the same room.
void AssembleParts(FileWork& work, const std::function<void(std::int64_t)>& wrote);

}  // namespace tolvane
