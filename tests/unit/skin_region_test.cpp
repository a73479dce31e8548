#include "launcher/skin_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// A skin drawn with letters: '.' the colour of the top-left pixel, '#' another, 'o' a third.
std::vector<std::uint8_t> Skin(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> rgb;
  for (const std::string& row : rows) {
    for (const char c : row) {
      const std::uint8_t value = c == '.' ? 255 : c == '#' ? 0 : 128;
      rgb.insert(rgb.end(), {value, value, c == 'o' ? std::uint8_t{0} : value});
    }
  }
  return rgb;
}

TEST(SkinRegion, KeepsEveryPixelButThoseOfTheCornerColourWhereverTheyLie) {
  const std::vector<std::string> rows = {
      "..##..",
      ".#o.#.",
      "######",
      "......",
  };
  const auto rgb = Skin(rows);
  const std::vector<PixelRun> expected = {
      {0, 2, 2},
      {1, 1, 2},
      {1, 4, 1},
      {2, 0, 6},
  };
  EXPECT_EQ(KeptRuns(rgb.data(), 6, 4), expected);
}

TEST(SkinRegion, ASkinWithoutTheCornerColourElsewhereKeepsAllButTheCorner) {
  const auto rgb = Skin({".#", "##"});
  const std::vector<PixelRun> expected = {{0, 1, 1}, {1, 0, 2}};
  EXPECT_EQ(KeptRuns(rgb.data(), 2, 2), expected);
  EXPECT_TRUE(KeptRuns(rgb.data(), 0, 0).empty());
}

// A window the toolkit scales takes its shape in units: a unit of a skin drawn at twice the
// resolution is kept only when all four of its pixels are, so no cut-out colour shows at the edge.
TEST(SkinRegion, AScaledSkinKeepsTheUnitsWhosePixelsAreAllKept) {
  const auto rgb = Skin({
      "..######",
      ".#######",
      "########",
      "####o#..",
  });
  const std::vector<PixelRun> expected = {{0, 1, 3}, {1, 0, 3}};
  EXPECT_EQ(KeptRuns(rgb.data(), 8, 4, 2), expected);
}

}  // namespace
}  // namespace tolvane
