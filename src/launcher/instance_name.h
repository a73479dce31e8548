#pragma once
// The name one launcher holds for its game folder (platform::FirstInstance), so that a second
// launcher started there brings the first one's window forward instead of opening its own, while
// launchers of other game folders run side by side. Main thread.

#include <string>

namespace tolvane {

// A name of hexadecimal digits for `folder` (the platform's name of it), the same for every
// spelling of the same folder: its links resolved, and on Windows in any letter case.
std::string InstanceName(const std::string& folder);

}  // namespace tolvane
