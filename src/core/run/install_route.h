#pragma once
// The way a queued file comes to its checked content, and where its work stands on that way, as
// one value; NextStep says what is to be done with it next. The install's threads move it on:
// the fetches on the downloads' thread, the makes on an extraction thread.

#include <cstdint>

namespace tolvane {

struct InstallRoute {
  enum class Way : std::uint8_t {
    kWhole,    // its .bz2, taking up what an earlier try of it left
    kByParts,  // its planned parts, made into the file with the player's copy
    // Its .bz2, for its parts could not be had; still the file's first download in its turn.
    kWholeForPartsNotFetched,
    kWholeAfterParts,      // its .bz2 once more, for its parts did not make the file
    kWholeAfterBadResume,  // its .bz2 from its start, for what a download took up did not check
  };
  enum class At : std::uint8_t {
    kStart,          // nothing fetched on this way yet
    kFetched,        // the download holds what the way fetches: the make is next
    kPartsUnusable,  // the parts were fetched and did not make the file
    kBadContent,     // the download did not extract to the file's content (the outcome says so)
    kEnded,          // the outcome is final
  };

  Way way = Way::kWhole;
  At at = At::kStart;
  bool resumed = false;  // the download took up a partial file of an earlier try

  // Where a file starts: by its parts when it has a plan of them.
  static InstallRoute Planned(bool by_parts) {
    return {.way = by_parts ? Way::kByParts : Way::kWhole};
  }
  // The second way after a first one that did not make the file: its .bz2 once more, from its
  // start.
  InstallRoute Again() const {
    return {.way = way == Way::kByParts ? Way::kWholeAfterParts : Way::kWholeAfterBadResume};
  }
  // This way's download of the .bz2 is the file's first in its turn: when it fails, the downloads
  // end; a download once more fails the file alone.
  bool FirstDownload() const { return way == Way::kWhole || way == Way::kWholeForPartsNotFetched; }
  bool operator==(const InstallRoute&) const = default;
};

enum class InstallStep : std::uint8_t {
  kFetchParts,  // the planned parts into the download file
  kFetchWhole,  // the .bz2 into the download file
  kFetchAgain,  // the download removed, the route turned to Again(), whose fetch is next
  kMake,        // the fresh file extracted from the .bz2, or made from the parts
  kNone,        // nothing: the outcome stands
};

// What comes next on `route`: the fetches on the downloads' thread, the make on an extraction
// thread. A file is fetched once more at most, and only after a make that failed for what was
// fetched (its parts, or a resumed download of its .bz2 that did not check).
InstallStep NextStep(const InstallRoute& route);

}  // namespace tolvane
