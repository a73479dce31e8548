/*
 * Removes a folder and everything in it, if the folder exists.
 */
#include "util/delete_folder.h"

#include "platform/files.h"

namespace tolvane {

void DeleteFolder(const std::string& path) {
  if (!platform::DirectoryExists(path)) return;
  platform::RemoveTreeSilently(path);
}

}  // namespace tolvane
