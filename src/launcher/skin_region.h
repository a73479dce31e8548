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

// `rgb` holds width x height pixels, three bytes each, row after row. With `block` > 1 the runs are
// of blocks of block x block pixels (a window the toolkit scales takes its shape in units of its
// skin's pixels), and a block is kept only when none of its pixels has the cut-out colour: a block
// kept for any one pixel would show the cut-out colour round the edges.
std::vector<PixelRun> KeptRuns(const std::uint8_t* rgb, int width, int height, int block = 1);

}  // namespace tolvane
