#include "bzip2/bzip2_memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bzip2_data.h"

namespace tolvane::bzip2 {
namespace {

struct Outcome {
  std::string output;
  bool ended = false;
  bool failed = false;
};

// One block decoder for every case, as a decoding thread keeps one: what a block of one stream
// left in it must not change the next stream's output.
Outcome Decode(const std::string& compressed) {
  static BlockDecoder blocks;
  MemoryStream stream(reinterpret_cast<const std::uint8_t*>(compressed.data()), compressed.size(),
                      blocks);
  Outcome outcome;
  std::vector<char> buffer(7000);  // not a multiple of anything in the format
  for (std::size_t n; (n = stream.Next(buffer.data(), buffer.size())) > 0;) {
    outcome.output.append(buffer.data(), n);
    if (n < buffer.size()) break;
  }
  outcome.ended = stream.Ended();
  outcome.failed = stream.Failed();
  return outcome;
}

std::string AllByteValues() {
  std::string bytes;
  for (int round = 0; round < 40; ++round) {
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  }
  return bytes;
}

// Whatever libbz2's encoder writes is taken, not left to libbz2: a refusal would cost only speed,
// and no other test would see it.
TEST(Bzip2MemoryStream, TakesEveryStreamLibbz2WritesAndGivesItsBytes) {
  const std::string mixed = testing::MixedBytes(600000);
  struct Case {
    std::string name;
    std::string data;
    int level = 9;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"one byte value only", std::string(5000, 'q')},
      {"a run of four at the end", "abcdaaaa"},
      {"runs about the count byte's bounds", std::string(255, 'z') + "y" + std::string(256, 'z') +
                                                 "y" + std::string(259, 'z') + "y" +
                                                 std::string(260, 'z')},
      {"every byte value", AllByteValues()},
      {"random data", testing::RandomBytes(1300000), 9},
      {"a run longer than a block", std::string(3000000, '\0') + mixed, 2},
  };
  for (int level = 1; level <= 9; level += 4) {
    cases.push_back({"mixed bytes, level " + std::to_string(level), mixed, level});
  }
  for (const Case& c : cases) {
    const Outcome outcome = Decode(testing::Bzip2Compress(c.data, c.level));
    EXPECT_TRUE(outcome.ended && !outcome.failed) << c.name;
    EXPECT_TRUE(outcome.output == c.data)
        << c.name << ": " << outcome.output.size() << " bytes of " << c.data.size();
  }
  const Outcome bomb = Decode(testing::Bzip2Bomb(2));
  EXPECT_TRUE(bomb.ended);
  EXPECT_EQ(bomb.output, std::string(2 * 170000 * 259, '\0'));
}

// What is not exactly whole bzip2 streams fails, for libbz2 to read it or to say what is wrong.
TEST(Bzip2MemoryStream, FailsOnWhatIsNotWholeStreams) {
  const std::string many = testing::Bzip2Compress(testing::MixedBytes(400000), 1);
  const auto flipped = [&many](std::size_t at, char mask) {
    std::string bytes = many;
    bytes[at] = static_cast<char>(bytes[at] ^ mask);
    return bytes;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not bzip2", "BZx9 and then some"},
      {"a level out of range", "BZh0"},
      {"cut in the header", many.substr(0, 3)},
      {"cut in a block", many.substr(0, many.size() / 2)},
      {"cut in the stream's CRC", many.substr(0, many.size() - 2)},
      {"a bit flipped in a block", flipped(many.size() / 2, 0x10)},
      {"a bit flipped in the first block's CRC", flipped(6, 0x01)},
      {"a bit flipped in the stream's CRC", flipped(many.size() - 2, 0x04)},
      // The bit after the first block's CRC: a randomised block of bzip2 0.9, left to libbz2.
      {"marked randomised", flipped(14, static_cast<char>(0x80))},
      {"trailing bytes", many + "garbage"},
      {"a second stream cut short", many + testing::Bzip2Compress("second").substr(0, 20)},
      {"a second stream's header only", many + "BZh9"},
  };
  for (const auto& [name, data] : cases) {
    const Outcome outcome = Decode(data);
    EXPECT_TRUE(outcome.failed && !outcome.ended) << name;
  }
}

}  // namespace
}  // namespace tolvane::bzip2
