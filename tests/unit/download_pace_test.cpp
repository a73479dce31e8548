#include "transfer/download_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tolvane {
namespace {

using std::chrono::milliseconds;

// A clock the test moves: a wait moves it to its end, a step of the test moves it on.
class PaceOnATestClock : public ::testing::Test {
 protected:
  DownloadPace pace_{[this] { return now_; },
                     [this](DownloadPace::Clock::time_point until) {
                       waits_.push_back(std::chrono::duration_cast<milliseconds>(until - now_));
                       now_ = until;
                     }};
  DownloadPace::Clock::time_point now_ = DownloadPace::Clock::time_point{} + std::chrono::hours(1);
  std::vector<milliseconds> waits_;
};

TEST_F(PaceOnATestClock, ChunksWaitUntilTheAverageIsAtTheCap) {
  pace_.SetBytesPerSecond(1000);
  const auto start = now_;
  for (int i = 0; i < 4; ++i) pace_.Took(250);  // each arriving at once
  EXPECT_EQ(waits_, std::vector<milliseconds>(4, milliseconds(250)));
  EXPECT_EQ(now_ - start, std::chrono::seconds(1));
}

TEST_F(PaceOnATestClock, ASlowTransferIsNotHeldBackAndEarnsNoBurst) {
  pace_.SetBytesPerSecond(1000);
  pace_.Took(100);
  now_ += milliseconds(100);
  pace_.Took(100);             // on time: no wait
  now_ += milliseconds(5000);  // a pause between files
  pace_.Took(500);             // counts from here, not from the pause's unused time
  EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(100), milliseconds(500)}));
}

TEST_F(PaceOnATestClock, NoCapWaitsForNothing) {
  pace_.SetBytesPerSecond(0);
  pace_.Took(1 << 30);
  pace_.SetBytesPerSecond(-5);
  pace_.Took(1 << 30);
  EXPECT_TRUE(waits_.empty());
}

}  // namespace
}  // namespace tolvane
