#pragma once
// The download settings of `_settings.ini` (section `main`) beside the settings table: read by the
// front ends when they start a run. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

// The speed cap a player or operator set, `LimitRate`, in KiB/s; 0 when absent, empty or not a
// number.
std::int64_t LimitRateSetting(const std::string& folder);

// Further servers of the published tree, `UpdatesMirrors`: base URLs separated by blanks, in the
// order they are asked; none when absent.
std::vector<std::string> UpdatesMirrorsSetting(const std::string& folder);

}  // namespace tolvane
