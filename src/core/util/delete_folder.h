#pragma once
// Removes the backup folder when backups are switched off. Worker thread.

#include <string>

namespace tolvane {

// Removes a folder tree (path without a trailing separator); a missing folder is no error and a
// failed removal is not reported.
void DeleteFolder(const std::string& path);

}  // namespace tolvane
