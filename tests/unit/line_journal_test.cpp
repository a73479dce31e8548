#include "run/line_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// What a drainer that comes only after the work is done receives: a line per entry.
std::vector<std::string> DrainedLater(const std::vector<LineJournal::Entry>& added) {
  LineJournal journal;
  for (const LineJournal::Entry& entry : added) {
    switch (entry.kind) {
      case LineJournal::Kind::kStatus:
        journal.Status(entry.text);
        break;
      case LineJournal::Kind::kGaugeMax:
        journal.GaugeMax(entry.value);
        break;
      case LineJournal::Kind::kProgress:
        journal.Progress(entry.value);
        break;
    }
  }
  journal.Close();
  std::vector<std::string> lines;
  journal.Drain([&lines](const std::vector<LineJournal::Entry>& batch) {
    for (const LineJournal::Entry& entry : batch) {
      lines.push_back(entry.kind == LineJournal::Kind::kStatus ? "status " + entry.text
                      : entry.kind == LineJournal::Kind::kGaugeMax
                          ? "max " + std::to_string(entry.value)
                          : "step " + std::to_string(entry.value));
    }
  });
  return lines;
}

std::vector<LineJournal::Entry> Steps(int first, int count) {
  std::vector<LineJournal::Entry> steps;
  for (int i = 0; i < count; ++i) steps.push_back({LineJournal::Kind::kProgress, first + i, {}});
  return steps;
}

// Work done ahead of its turn reaches the drainer step by step; a drainer far behind (a body
// without end, a slow view) gets the last of each run of steps past the bound, never a step per
// chunk of a body of any length, and every status and maximum in its place.
TEST(LineJournal, KeepsEveryEntryUpToItsBoundAndOnlyTheLastStepsPastIt) {
  constexpr auto kBound = static_cast<int>(LineJournal::kMostWaiting);
  const LineJournal::Entry status{LineJournal::Kind::kStatus, 0, "Распаковываю a.dat"};
  const LineJournal::Entry maximum{LineJournal::Kind::kGaugeMax, 7, {}};

  std::vector<LineJournal::Entry> within = {maximum};
  for (const auto& step : Steps(1, 1000)) within.push_back(step);
  within.push_back(status);
  const std::vector<std::string> all = DrainedLater(within);
  ASSERT_EQ(all.size(), within.size());
  EXPECT_EQ(all[1], "step 1");
  EXPECT_EQ(all[1000], "step 1000");
  EXPECT_EQ(all.back(), "status Распаковываю a.dat");

  std::vector<LineJournal::Entry> past = Steps(1, 4 * kBound);
  past.push_back(status);
  for (const auto& step : Steps(10, 3 * kBound)) past.push_back(step);
  past.push_back(maximum);
  const std::vector<std::string> bounded = DrainedLater(past);
  ASSERT_EQ(bounded.size(), static_cast<std::size_t>(kBound) + 3);
  EXPECT_EQ(bounded[kBound - 2], "step " + std::to_string(kBound - 1));
  EXPECT_EQ(bounded[kBound - 1], "step " + std::to_string(4 * kBound));
  EXPECT_EQ(bounded[kBound], "status Распаковываю a.dat");
  EXPECT_EQ(bounded[kBound + 1], "step " + std::to_string(10 + 3 * kBound - 1));
  EXPECT_EQ(bounded.back(), "max 7");
}

}  // namespace
}  // namespace tolvane
