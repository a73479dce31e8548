#pragma once
// The files of the operator's client folder as a build publishes them: each named as the manifest
// names it, with the stamp that tells a later build whether it may have changed. Main thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "publish/tree/compress.h"
#include "publish/tree/manifest_path.h"
#include "publish/tree/publisher.h"

namespace tolvane::publish {

// How long after a file last changed its stamp can be trusted: a file system stamps a change with
// a clock of its own tick (FAT's is 2 s), and a change in the tick of the stamp read would leave
// it as it was.
inline constexpr std::chrono::seconds kStampSettles{3};

struct ClientFile {
  std::filesystem::path source;  // in the client folder
  std::string relative;          // UTF-8, "/" between folders
  ManifestPath path;
  platform::FileStamp stamp;
  bool settled = false;  // read kStampSettles or more after the file last changed
  bool critical = false;
  bool self = false;
  Compressed result;  // its .bz2, once known
};

// The regular files below the client folder, in the manifest's order. A link to a file of the
// client folder is published as that file. Every file that may not be published (a name the
// launcher could not use, a file of 2 GiB or more, a link that leads out of the folder, to a
// folder or nowhere) adds its line, named by its own path, to `faults`.
std::vector<ClientFile> CollectClientFiles(const PublishOptions& options,
                                           std::vector<std::string>& faults);

// True when `path` is `folder` or below it, both written alike (canonical).
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tolvane::publish
