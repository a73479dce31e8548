#pragma once
// The run's scan: which files of a files section differ from what the manifest says. Worker
// thread.

#include <optional>
#include <string_view>

#include "manifest/game_paths.h"
#include "manifest/manifest_reader.h"
#include "run/file_queue.h"
#include "run/run_context.h"

namespace tolvane {

// The download names (`<path>.bz2`) that the manifest's files sections list as files of the game,
// read from the manifest only when first asked: most scans find no download left to ask about.
class ListedDownloads {
 public:
  explicit ListedDownloads(ManifestReader& manifest) : manifest_(manifest) {}
  // `path` ends in the download suffix; true when the manifest lists it.
  bool Contains(std::string_view path);

 private:
  ManifestReader& manifest_;
  std::optional<ListedFiles> listed_;
};

// Appends to `queue` the files of the manifest's `section` whose local file is missing or differs,
// hashing ahead on every core and reporting line by line in order; a broken line fails on its own.
// The section is read a batch of lines at a time, so that its memory stays small. `listed`: the
// download names the manifest lists as files of the game, which a finished file's leftover
// download does not remove.
void CheckFileList(RunContext& run, ManifestReader& manifest, std::string_view section,
                   FileQueue& queue, ListedDownloads& listed);

}  // namespace tolvane
