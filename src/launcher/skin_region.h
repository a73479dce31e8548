#pragma once
// The shape of a skinned window: every pixel of its skin except those that have exactly the colour
// of the top-left pixel, as runs of pixels per row (the window layer joins them into a region).

#include <cstdint>
#include <vector>

namespace tolvane {

struct PixelRun {
  int y;
  int x;
  int width;
  bool operator==(const PixelRun&) const = default;
};

// `rgb` holds width x height pixels, three bytes each, row after row.
std::vector<PixelRun> KeptRuns(const std::uint8_t* rgb, int width, int height);

}  // namespace tolvane
