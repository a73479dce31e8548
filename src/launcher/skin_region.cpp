/*
 * Walks each row from left to right, passing over pixels of the cut-out colour and recording each
 * stretch between them, so a run never spans two rows.
 */
#include "launcher/skin_region.h"

#include <cstring>

namespace tolvane {

std::vector<PixelRun> KeptRuns(const std::uint8_t* rgb, int width, int height) {
  std::vector<PixelRun> runs;
  if (width <= 0 || height <= 0) return runs;
  const std::uint8_t* cut_out = rgb;  // the colour of pixel (0, 0)
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rgb + static_cast<std::size_t>(y) * width * 3;
    int x = 0;
    while (x < width) {
      while (x < width && std::memcmp(row + x * 3, cut_out, 3) == 0) ++x;
      const int start = x;
      while (x < width && std::memcmp(row + x * 3, cut_out, 3) != 0) ++x;
      // A row that ends in the cut-out colour leaves nothing to add.
      if (x > start) runs.push_back({y, start, x - start});
    }
  }
  return runs;
}

}  // namespace tolvane
