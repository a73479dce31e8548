/*
 * Exercises TBZDecompressionStream over bzip2 data held in a memory source: the bytes it gives,
 * the error each kind of bad input ends in, the seeks it accepts and its progress calls. ReadAll
 * drains a stream and ErrorOf turns its EBZip2Error into text, so that failures can be compared as
 * strings. The tests share the constant kData, but each builds its own source and stream, since
 * reading moves both.
 */
#include "bzip2/bzip2_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/bzip2_data.h"
#include "support/memory_stream.h"

namespace tolvane {
namespace {

using testing::MemoryStream;

std::string ReadAll(TStream& stream, std::int32_t piece = 65536) {
  std::string out;
  std::vector<char> buffer(static_cast<std::size_t>(piece));
  for (std::int32_t n; (n = stream.Read(buffer.data(), piece)) > 0;) out.append(buffer.data(), n);
  return out;
}

// Only EBZip2Error becomes text. Any other exception leaves here and fails the test, so an error
// of the wrong type cannot pass for the expected one.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EBZip2Error& error) {
    return error.what();
  }
  return "no error";
}

const std::string kData = testing::MixedBytes(300000);

TEST(BZDecompressionStream, DeliversTheDataThenShortThenNothing) {
  MemoryStream source(testing::Bzip2Compress(kData));
  TBZDecompressionStream stream(source);
  std::string out(kData.size() + 10, '\0');
  EXPECT_EQ(stream.Read(out.data(), static_cast<std::int32_t>(out.size())),
            static_cast<std::int32_t>(kData.size()));
  EXPECT_EQ(out.substr(0, kData.size()), kData);
  EXPECT_EQ(stream.Read(out.data(), 10), 0);
}

TEST(BZDecompressionStream, FailsWithTheLibrarysCodeOrOnAnEarlyEnd) {
  std::string damaged = testing::Bzip2Compress(kData);
  damaged[damaged.size() / 2] ^= 0x55;
  const std::string valid = testing::Bzip2Compress(kData);
  struct Case {
    std::string name;
    std::string source;
    std::string error;
  };
  // The numbers are libbz2's codes: -5 is a wrong magic, -4 damaged data, -1 a call out of
  // sequence and -7 an early end. After a whole stream, a stray "x" gives -1, while a bare second
  // header counts as a stream that was cut and gives -7.
  const Case cases[] = {
      {"not bzip2 data", "<html>404 Not Found</html>", "error -5"},
      {"damaged block", damaged, "error -4"},
      {"trailing bytes", valid + "x", "error -1"},
      {"a second stream cut after its header", valid + "BZh9", "error -7"},
      {"bytes after a second stream", valid + testing::Bzip2Compress("more") + "x", "error -1"},
      {"cut short", valid.substr(0, valid.size() - 100), "error -7"},
      {"cut after the header", valid.substr(0, 4), "error -7"},
      {"empty source", "", "error -7"},
  };
  for (const Case& c : cases) {
    MemoryStream source(c.source);
    TBZDecompressionStream stream(source);
    EXPECT_EQ(ErrorOf([&] { ReadAll(stream); }), c.error) << c.name;
  }
}

TEST(BZDecompressionStream, EmptyInputCompressedGivesNoBytes) {
  MemoryStream source(testing::Bzip2Compress(""));
  TBZDecompressionStream stream(source);
  EXPECT_EQ(ReadAll(stream), "");
}

TEST(BZDecompressionStream, PositionRestartAndForwardSeeks) {
  MemoryStream source(testing::Bzip2Compress(kData));
  TBZDecompressionStream stream(source);
  EXPECT_EQ(stream.Position(), 0);
  std::string piece(1000, '\0');
  stream.ReadBuffer(piece.data(), 1000);
  EXPECT_EQ(stream.Position(), 1000);

  EXPECT_EQ(stream.Seek(5000, TStream::Origin::kCurrent), 6000);
  stream.ReadBuffer(piece.data(), 10);
  EXPECT_EQ(piece.substr(0, 10), kData.substr(6000, 10));
  // Position is 6010 after the ten bytes read, so this absolute seek goes forward, over 3990
  // bytes.
  EXPECT_EQ(stream.Seek(10000, TStream::Origin::kBeginning), 10000);
  EXPECT_EQ(stream.Seek(0, TStream::Origin::kCurrent), 10000);

  EXPECT_EQ(stream.Seek(0, TStream::Origin::kBeginning), 0);
  // Only a restart from the first compressed byte can give all of kData again. Pieces of 777 do
  // not divide 300000, so the last read is a short one of 78 bytes.
  EXPECT_EQ(ReadAll(stream, 777), kData);
}

TEST(BZDecompressionStream, RefusesWhatItCannotDo) {
  MemoryStream source(testing::Bzip2Compress(kData));
  TBZDecompressionStream stream(source);
  std::string piece(100, '\0');
  stream.ReadBuffer(piece.data(), 100);
  // Position is 100 here. An absolute seek to 100 is refused although it would move nothing,
  // whereas a seek by 0 from the current position is how the position is asked for.
  const std::function<void()> refused[] = {
      [&] { stream.Size(); },
      [&] { stream.Write("x", 1); },
      [&] { stream.Seek(-1, TStream::Origin::kCurrent); },
      [&] { stream.Seek(50, TStream::Origin::kBeginning); },
      [&] { stream.Seek(100, TStream::Origin::kBeginning); },
      [&] { stream.Seek(0, TStream::Origin::kEnd); },
  };
  for (const auto& action : refused) EXPECT_EQ(ErrorOf(action), "Invalid stream operation");
  // A forward seek is allowed in itself, but this one aims 100 bytes past the end, so it fails as
  // a read that runs out of data.
  EXPECT_THROW(stream.Seek(static_cast<std::int64_t>(kData.size()), TStream::Origin::kCurrent),
               EReadError);
}

TEST(BZDecompressionStream, ASourceMovedBetweenReadsIsMovedBack) {
  MemoryStream source(testing::Bzip2Compress(kData));
  TBZDecompressionStream stream(source);
  std::string out(1000, '\0');
  stream.ReadBuffer(out.data(), 1000);
  // Moves the source behind the stream's back. The stream must return to its own place in it
  // before reading on, or the rest would not continue the first 1000 bytes.
  source.SetPosition(3);
  const std::string rest = ReadAll(stream);
  EXPECT_EQ(out + rest, kData);
}

TEST(BZDecompressionStream, ReportsProgressAfterEveryLibraryCall) {
  MemoryStream source(testing::Bzip2Compress(kData));
  TBZDecompressionStream stream(source);
  std::vector<std::int64_t> positions;
  stream.OnProgress = [&](TCustomBZip2Stream& sender) {
    EXPECT_EQ(&sender, &stream);
    positions.push_back(source.Position());
  };
  ReadAll(stream);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), source.Size());
  // Equal neighbours are allowed, since a library call may give output without the source having
  // moved.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

}  // namespace
}  // namespace tolvane
