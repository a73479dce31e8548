#include "launcher/gauge.h"

#include <gtest/gtest.h>

#include "run/gauge_scale.h"
#include "util/errors.h"

namespace tolvane {
namespace {

TEST(GaugeState, ClampsAndRepaintsOnlyWhenThePercentageChanges) {
  struct Step {
    bool set_maximum;
    std::int32_t value;
    std::int32_t maximum;
    std::int32_t progress;
    int percent;
    bool repaint;
  };
  // One gauge through a sequence of settings, as a run drives the file gauge.
  const Step steps[] = {
      {false, 50, 100, 50, 50, true},
      {false, 50, 100, 50, 50, false},       // same value again: no repaint
      {true, 1000, 1000, 50, 5, true},       // new maximum keeps the progress
      {false, 59, 1000, 59, 5, false},       // 5.9 % is still 5 %
      {false, 2000, 1000, 1000, 100, true},  // above the maximum: full
      {false, -5, 1000, 0, 0, true},         // below 0: empty
      {false, 700, 1000, 700, 70, true},
      {true, 300, 300, 300, 100, true},  // a maximum below the progress lowers it
      {true, 0, 0, 0, 0, true},          // maximum 0 is an empty bar
      {false, 12, 0, 0, 0, false},
  };
  GaugeState gauge;
  EXPECT_EQ(gauge.Maximum(), 100);
  for (const Step& step : steps) {
    const bool repaint =
        step.set_maximum ? gauge.SetMaximum(step.value) : gauge.SetProgress(step.value);
    EXPECT_EQ(repaint, step.repaint) << step.value;
    EXPECT_EQ(gauge.Maximum(), step.maximum) << step.value;
    EXPECT_EQ(gauge.Progress(), step.progress) << step.value;
    EXPECT_EQ(gauge.Percent(), step.percent) << step.value;
  }
}

TEST(GaugeState, RefusesANegativeMaximumAndKeepsTheOld) {
  GaugeState gauge;
  gauge.SetProgress(40);
  try {
    gauge.SetMaximum(-1);
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Value must be between 1 and 2147483647");
  }
  EXPECT_EQ(gauge.Maximum(), 100);
  EXPECT_EQ(gauge.Progress(), 40);
}

TEST(GaugeState, LargeValuesDoNotOverflowThePercentage) {
  GaugeState gauge;
  gauge.SetMaximum(2147483647);
  gauge.SetProgress(2147483600);
  EXPECT_EQ(gauge.Percent(), 99);
}

// A file of 2 GiB or more drives the 32-bit file gauge in larger units: its maximum fits, the
// steps keep their order, and a small file's values are its bytes.
TEST(GaugeScale, FilesPast2GiBFitTheGaugeAndKeepTheirProportions) {
  const struct {
    std::int64_t size;
    std::int64_t value;
    std::int32_t maximum;  // what the size becomes
    std::int32_t shown;    // what the value becomes
  } cases[] = {
      {1000, 999, 1000, 999},
      {INT32_MAX, INT32_MAX - 1, INT32_MAX, INT32_MAX - 1},
      {std::int64_t{3} << 30, std::int64_t{3} << 29, 3 << 29, 3 << 28},
      {std::int64_t{10} << 30, std::int64_t{5} << 30, 10 << 27, 5 << 27},
      {std::int64_t{1} << 40, std::int64_t{1} << 39, 1 << 30, 1 << 29},
  };
  for (const auto& c : cases) {
    const GaugeScale scale(c.size);
    EXPECT_EQ(scale(c.size), c.maximum) << c.size;
    EXPECT_EQ(scale(c.value), c.shown) << c.size;
    EXPECT_LE(scale(c.size - 1), scale(c.size));
    GaugeState gauge;
    gauge.SetMaximum(scale(c.size));
    gauge.SetProgress(scale(c.value));
    EXPECT_EQ(gauge.Percent(), static_cast<int>(c.value * 100 / c.size)) << c.size;
  }
}

}  // namespace
}  // namespace tolvane
