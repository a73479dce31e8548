#pragma once
// The script that puts a new copy of the updater in place of the running one: it ends this
// process, swaps the files, starts the new updater and removes itself. Worker thread.

#include <string>

namespace tolvane::platform {

// The script's file name in the game folder.
extern const char* const kUpdateScriptName;

// The script's whole text. `folder` is the game folder without a trailing separator, `name` the
// updater's plain file name; the swap lines are there only when `new_copy_exists`.
std::string UpdateScriptText(const std::string& folder, const std::string& name,
                             bool new_copy_exists);

}  // namespace tolvane::platform
