#include "transfer/transfer_meter.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(TransferMeter, SizesAndDurationsReadAsAPlayerReadsThem) {
  EXPECT_EQ(SizeText(0), "0 Б");
  EXPECT_EQ(SizeText(850 * 1024), "850 КБ");
  EXPECT_EQ(SizeText(13002342), "12,4 МБ");
  EXPECT_EQ(SizeText(std::int64_t{3} << 30), "3,00 ГБ");
  EXPECT_EQ(DurationText(seconds(12)), "12 с");
  EXPECT_EQ(DurationText(seconds(125)), "2 мин 05 с");
  EXPECT_EQ(DurationText(seconds(3840)), "1 ч 04 мин");
}

// Bytes kept from an earlier download are not speed; the speed follows the last few seconds.
TEST(TransferMeter, SpeedAndTimeLeftComeFromTheRecentPast) {
  const TransferMeter::Clock::time_point start{};
  TransferMeter meter(std::int64_t{100} << 20);
  meter.Note(std::int64_t{40} << 20, start);  // taken up at 40 MiB
  EXPECT_EQ(meter.BytesPerSecond(), 0);
  EXPECT_FALSE(meter.Left());
  EXPECT_EQ(meter.Text(), "40,0 МБ из 100,0 МБ");
  for (int tenth = 1; tenth <= 20; ++tenth) {  // 1 MiB/s for two seconds
    meter.Note((std::int64_t{40} << 20) + tenth * (std::int64_t{1} << 20) / 10,
               start + milliseconds(100 * tenth));
  }
  EXPECT_NEAR(meter.BytesPerSecond(), 1 << 20, 1);
  EXPECT_EQ(meter.Left(), seconds(58));
  EXPECT_EQ(meter.Text(), "42,0 МБ из 100,0 МБ, 1,0 МБ/с, осталось 58 с");
  // Then 4 MiB/s: after the window has passed, the older second no longer counts.
  std::int64_t done = std::int64_t{42} << 20;
  for (int tenth = 1; tenth <= 60; ++tenth) {
    done += (std::int64_t{4} << 20) / 10;
    meter.Note(done, start + seconds(2) + milliseconds(100 * tenth));
  }
  EXPECT_NEAR(meter.BytesPerSecond(), 4 << 20, 4);
  // A size the server did not give leaves the rest unknown.
  TransferMeter unknown(0);
  unknown.Note(0, start);
  unknown.Note(1 << 20, start + seconds(1));
  EXPECT_FALSE(unknown.Left());
  EXPECT_EQ(unknown.Text(), "1,0 МБ, 1,0 МБ/с");
}

}  // namespace
}  // namespace tolvane
