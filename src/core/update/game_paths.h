#pragma once
// The rule by which a manifest path may name a file of the game folder. Any thread.

#include <string_view>

namespace tolvane {

// True when the path would leave the game folder (absolute, naming a drive, or climbing out with
// "..") or would not name what it says (a control byte: a NUL cuts it short on the system's side).
// Such a line is passed over.
bool LeavesGameFolder(std::string_view path);

}  // namespace tolvane
