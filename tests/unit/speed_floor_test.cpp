#include "platform/speed_floor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tolvane::platform {
namespace {

using std::chrono::milliseconds;

// Each case feeds waits and the bytes that came in them; a window is judged once its waiting adds
// up to the window, on the bytes of that window alone.
TEST(SpeedFloor, JudgesEachWindowOfWaitingOnItsOwnBytes) {
  struct Note {
    milliseconds waited;
    std::int64_t bytes;
    bool above;
  };
  struct Case {
    std::string name;
    std::int64_t floor;
    std::vector<Note> notes;
  };
  const Case cases[] = {
      {"a drip below the floor fails at the window's end",
       1024,
       {{milliseconds(500), 10, true},
        {milliseconds(500), 10, true},
        {milliseconds(1000), 10, false}}},
      {"exactly the floor is enough", 1024, {{milliseconds(2000), 2048, true}}},
      {"a window's waits are summed, a fast start carries it",
       1024,
       {{milliseconds(100), 4000, true}, {milliseconds(1900), 0, true}}},
      {"a good window does not carry the next one",
       1024,
       {{milliseconds(2000), 100000, true}, {milliseconds(2000), 100, false}}},
      {"no floor, no failure", 0, {{milliseconds(60000), 0, true}}},
  };
  for (const Case& c : cases) {
    SpeedFloor floor(c.floor, milliseconds(2000));
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(floor.Note(c.notes[i].waited, c.notes[i].bytes), c.notes[i].above)
          << c.name << ", note " << i;
    }
  }
}

}  // namespace
}  // namespace tolvane::platform
