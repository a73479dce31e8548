#include "launcher/skin_region.h"

#include <cstring>

namespace tolvane {
namespace {

// Whether the block at (x, y), in blocks, holds no pixel of the cut-out colour.
bool BlockKept(const std::uint8_t* rgb, int width, int block, int x, int y) {
  const std::uint8_t* cut_out = rgb;  // the colour of pixel (0, 0)
  for (int row = y * block; row < (y + 1) * block; ++row) {
    const std::uint8_t* pixel = rgb + (static_cast<std::size_t>(row) * width + x * block) * 3;
    for (int column = 0; column < block; ++column, pixel += 3) {
      if (std::memcmp(pixel, cut_out, 3) == 0) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<PixelRun> KeptRuns(const std::uint8_t* rgb, int width, int height, int block) {
  std::vector<PixelRun> runs;
  if (width <= 0 || height <= 0 || block <= 0) return runs;
  const int columns = width / block;
  for (int y = 0; y < height / block; ++y) {
    int x = 0;
    while (x < columns) {
      while (x < columns && !BlockKept(rgb, width, block, x, y)) ++x;
      const int start = x;
      while (x < columns && BlockKept(rgb, width, block, x, y)) ++x;
      if (x > start) runs.push_back({y, start, x - start});
    }
  }
  return runs;
}

}  // namespace tolvane
