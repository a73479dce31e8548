/*
 * Checks what is kept so that a broken download can go on later: a validator for the server's copy
 * and the file's total size. RecordOf takes them from an answer's headers, WriteResumeRecord
 * stores them beside the partial download, and ReadResumeRecord gives them back or nothing.
 * ParseContentRange reads where a range begins and how large the whole is. A total of -1 means an
 * unknown size, and an empty validator that there is none to send.
 */
#include "transfer/resume_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "support/sandbox.h"

namespace tolvane {
namespace {

TEST(ContentRange, OnlyAWellFormedRangeOfBytesReads) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> first;
    std::int64_t total;
  };
  // Both ends of a range count, so 5-9 needs a total of at least 10. 3221225472 is 3 GiB, past
  // what a signed 32-bit number holds, and the twenty nines are past 64 bits and must be refused,
  // not wrapped.
  const Case cases[] = {
      {"bytes 100-999/1000", 100, 1000},
      {"bytes 0-0/1", 0, 1},
      {"bytes 3221225471-3221225471/3221225472", 3221225471, 3221225472},
      {"bytes 5-9/*", 5, -1},
      {"bytes 5-9/9", std::nullopt, 0},    // the last byte past the end
      {"bytes 9-5/100", std::nullopt, 0},  // backwards
      {"bytes */1000", std::nullopt, 0},   // what a refusal carries
      {"items 0-9/10", std::nullopt, 0},
      {"bytes -1-9/10", std::nullopt, 0},
      {"bytes 0-9/99999999999999999999", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<ContentRange> range = ParseContentRange(c.text);
    ASSERT_EQ(range.has_value(), c.first.has_value()) << c.text;
    if (!range) continue;
    EXPECT_EQ(range->first, *c.first) << c.text;
    EXPECT_EQ(range->total, c.total) << c.text;
  }
}

// An answer with the headers a test gives: no real server sends a control byte in a header, yet
// one on the way may.
class Answer : public platform::HttpResponse {
 public:
  Answer(int status, std::map<std::string, std::string> headers)
      : status_(status), headers_(std::move(headers)) {}
  std::int64_t Read(void*, std::size_t) override { return 0; }
  // The map compares names by exact case, though HTTP does not, so a row has to spell a header
  // just as RecordOf asks for it.
  std::optional<std::string> Header(const std::string& name) const override {
    const auto found = headers_.find(name);
    return found == headers_.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  int Status() const override { return status_; }
  platform::HttpFailure Failure() const override { return {}; }

 private:
  int status_;
  std::map<std::string, std::string> headers_;
};

TEST(ResumeRecord, KeepsOnlyAValidatorThatMayBeSentBack) {
  struct Case {
    std::map<std::string, std::string> headers;
    std::string validator;
    std::int64_t total;
  };
  const std::string date = "Tue, 15 Dec 2026 06:00:00 GMT";
  // If-Range takes only a strong validator, so the weak W/ tag gives way to Last-Modified. A CR LF
  // sent back in a request would start a header of its own; that tag is dropped while the size of
  // 10 stays. The 254 letters and two quotes make 256 characters, still kept, and 300 are too
  // many.
  const Case cases[] = {
      {{{"ETag", "\"abc\""}, {"Content-Length", "10"}}, "\"abc\"", 10},
      {{{"ETag", "W/\"abc\""}, {"Last-Modified", date}}, date, -1},
      {{{"ETag", "\"a\r\nX-Injected: 1\""}, {"Content-Length", "10"}}, "", 10},
      {{{"ETag", "\"a\tb\""}}, "", -1},
      {{{"Last-Modified", std::string(300, 'x')}, {"Content-Length", "7"}}, "", 7},
      {{{"ETag", "\"" + std::string(254, 'e') + "\""}}, "\"" + std::string(254, 'e') + "\"", -1},
  };
  for (const Case& c : cases) {
    const ResumeRecord record = RecordOf(Answer(200, c.headers));
    EXPECT_EQ(record.validator, c.validator) << c.headers.begin()->second;
    EXPECT_EQ(record.total, c.total) << c.headers.begin()->second;
  }
}

// A suite name of its own, since GoogleTest does not let TEST and TEST_F share one.
class ResumeRecordFile : public testing::Sandbox {};

TEST_F(ResumeRecordFile, ARecordReadsBackAndAnythingElseIsNoRecord) {
  const std::string download = Path("a.bz2").string();
  EXPECT_FALSE(ReadResumeRecord(download));
  ASSERT_TRUE(WriteResumeRecord(download, {"\"5f3a-1c\"", 3221225472}));
  const std::optional<ResumeRecord> record = ReadResumeRecord(download);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->validator, "\"5f3a-1c\"");
  EXPECT_EQ(record->total, 3221225472);

  // A record is three lines: the mark with its version 1, the total, the validator. The 5000
  // letters show that an overlong record is refused even though it has a size.
  const std::vector<std::string> not_records = {
      "", "tolvane-resume 1\n", "tolvane-resume 2\n10\n\"x\"\n", "tolvane-resume 1\nten\n\"x\"\n",
      "tolvane-resume 1\n-1\n\n",  // says nothing of the file
      "tolvane-resume 1\n10\n" + std::string(5000, 'x') + "\n",
      // A validator that could not be sent back, and no size to go by.
      "tolvane-resume 1\n-1\n\"x\rIf-Range: y\"\n", "tolvane-resume 1\n-1\n\"\x01\"\n",
      "tolvane-resume 1\n-1\n" + std::string(300, 'x') + "\n"};
  for (const std::string& text : not_records) {
    WriteFile("a.bz2.tolvane-resume", text);
    EXPECT_FALSE(ReadResumeRecord(download)) << text.substr(0, 40);
  }
  // With a size, the record stays, without the validator it may not send.
  WriteFile("a.bz2.tolvane-resume", "tolvane-resume 1\n10\n\"a\x7f\"\n");
  const std::optional<ResumeRecord> sized = ReadResumeRecord(download);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->validator, "");
  EXPECT_EQ(sized->total, 10);

  WriteFile("a.bz2", "partial");
  // The record written above still stands, so this one call has both files to remove; a record
  // left alone would speak of bytes that are gone.
  RemovePartialDownload(download);
  EXPECT_FALSE(std::filesystem::exists(download));
  EXPECT_FALSE(std::filesystem::exists(download + ".tolvane-resume"));
}

}  // namespace
}  // namespace tolvane
