#include <gtest/gtest.h>

#include <string>

#include "run/queue_bytes.h"
#include "run/queue_meter.h"

namespace tolvane {
namespace {

using std::chrono::milliseconds;

// What one file's downloads add to the queue's count, as the downloads' thread tells it.
TEST(QueueBytes, AFileCountsWhatItHoldsAndWhatItsLaterDownloadsNeed) {
  struct Step {
    const char* what;
    enum { kBegin, kHolds, kKept } kind;
    std::int64_t bytes;
    QueueCount expected;
  };
  // One file planned by 100 bytes of parts, among 1,000 bytes planned for the queue.
  const Step steps[] = {
      {"the parts begin: the total planned them", Step::kBegin, 100, {1000, 0, 0}},
      {"60 bytes came", Step::kHolds, 60, {1000, 60, 0}},
      {"a try begun again from 40 adds nothing", Step::kHolds, 40, {1000, 60, 0}},
      {"until it passes where it had been", Step::kHolds, 70, {1000, 70, 0}},
      {"the .bz2 of 500 bytes after the parts: the total needs what came and it",
       Step::kBegin,
       500,
       {1000 - 100 + 70 + 500, 70, 0}},
      {"an earlier run left 200 bytes of it: there, but no speed",
       Step::kKept,
       200,
       {1470, 270, 200}},
      {"the rest came", Step::kHolds, 500, {1470, 570, 200}},
      {"fetched again whole: another 500", Step::kBegin, 500, {1970, 570, 200}},
      {"all of it", Step::kHolds, 500, {1970, 1070, 200}},
  };
  QueueBytes queue(1000);
  QueueShare share(&queue, 100);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    switch (step.kind) {
      case Step::kBegin:
        share.Begin(step.bytes);
        break;
      case Step::kHolds:
        share.Holds(step.bytes);
        break;
      case Step::kKept:
        share.Holds(step.bytes, true);
        break;
    }
    EXPECT_EQ(queue.Read(), step.expected);
  }
  // Once every download came, the count is whole.
  const QueueCount end = queue.Read();
  EXPECT_EQ(end.total - end.done, 1000 - 100);
}

// The player's line and the total bar follow the queue's bytes, the file under way its lines.
TEST(QueueMeter, TellsTheFileOfTheQueuesTheBytesTheSpeedAndTheTimeLeft) {
  const QueueMeter::Clock::time_point start{};
  QueueMeter meter;
  EXPECT_FALSE(meter.Active());
  EXPECT_EQ(meter.Text(), "");
  meter.Ready(10, std::int64_t{100} << 20, start);
  EXPECT_EQ(meter.Text(), "Файл 1 из 10: 0 Б из 100,0 МБ");
  EXPECT_EQ(meter.Percent(), 0);
  // 40 MiB kept from an earlier run show as there, not as speed; then 1 MiB/s for two seconds.
  meter.Progress({.total = std::int64_t{100} << 20,
                  .done = std::int64_t{40} << 20,
                  .kept = std::int64_t{40} << 20},
                 start);
  for (int tenth = 1; tenth <= 20; ++tenth) {
    const std::int64_t came = tenth * (std::int64_t{1} << 20) / 10;
    meter.Progress({.total = std::int64_t{100} << 20,
                    .done = (std::int64_t{40} << 20) + came,
                    .kept = std::int64_t{40} << 20},
                   start + milliseconds(100 * tenth));
  }
  meter.LinesDone(2);
  EXPECT_EQ(meter.Percent(), 42);
  EXPECT_EQ(meter.FileNumber(), 3);
  EXPECT_EQ(meter.Text(), "Файл 3 из 10: 42,0 МБ из 100,0 МБ, 1,0 МБ/с, осталось 58 с");
  // The end of the downloads sets the total gauge back to 0; a value past the queue is its last.
  meter.LinesDone(0);
  EXPECT_EQ(meter.FileNumber(), 3);
  meter.LinesDone(11);
  EXPECT_EQ(meter.FileNumber(), 10);
  // A queue of nothing to download goes by its lines.
  QueueMeter empty;
  empty.Ready(4, 0, start);
  empty.LinesDone(1);
  EXPECT_EQ(empty.Percent(), 25);
  empty.Reset();
  EXPECT_FALSE(empty.Active());
}

}  // namespace
}  // namespace tolvane
