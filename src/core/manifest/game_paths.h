#pragma once
// The rule by which a manifest path may name a file of the game folder, and the names of the files
// an update keeps beside one. Any thread.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "manifest/entries.h"

namespace tolvane {

// Beside its target, a file being extracted until it is checked and takes the target's place.
inline constexpr std::string_view kFreshSuffix = ".tolvane-new";
// Beside its target, the file's download.
inline constexpr std::string_view kDownloadSuffix = ".bz2";
// Beside a partial download, what the next try needs to take it up where it stopped.
inline constexpr std::string_view kResumeSuffix = ".tolvane-resume";

// True when the path would leave the game folder (absolute, naming a drive, or climbing out with
// "..") or would not name what it says (a control byte: a NUL cuts it short on the system's side).
// Such a line is passed over.
bool LeavesGameFolder(std::string_view path);

// The local file a manifest path names, as one text for every system: its parts without empty
// and "." ones, joined by one slash, letters folded to lower case (Latin, and Cyrillic in
// Windows-1251, where Windows folds them too). Two paths of one key name one file.
std::string LocalFileKey(std::string_view path);

// True when two manifest paths may name the same local file, or one may name a file the update
// keeps beside the other: on any system, letters in either case (Latin or Cyrillic, in
// Windows-1251) and either slash count as the same.
bool MayShareFiles(std::string_view a, std::string_view b);

// The files a manifest lists under a download's name (`<path>.bz2`), each under the key by which
// MayShareFiles compares them: what a scan must not take for a leftover download. Only such names
// are kept, so that a manifest of a million files costs next to nothing here.
class ListedFiles {
 public:
  // Adds the path of every line of a files section that names a file under a download's name.
  void Add(const std::vector<manifest::FileLine>& lines);
  // `path` ends in the download suffix; true when the manifest lists it.
  bool Contains(std::string_view path) const;

 private:
  std::unordered_set<std::string> keys_;
};

}  // namespace tolvane
