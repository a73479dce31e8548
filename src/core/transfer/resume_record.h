#pragma once
// The record kept beside a partial download (`<download>.tolvane-resume`) so that the next try,
// in this run or a later one, asks only for the rest: which version of the file the partial bytes
// are the start of. Any thread; one download uses its record at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace tolvane {

struct ResumeRecord {
  std::string validator;    // a strong ETag, else the Last-Modified date, as the server sent it
  std::int64_t total = -1;  // the whole file's size; -1 when the server did not say

  // Usable when the server can be asked whether the file is still this one.
  bool Usable() const { return !validator.empty() || total >= 0; }
};

// True when a validator may be kept and sent back in If-Range: printable ASCII (blanks included),
// at most kLongestValidator bytes. A control byte would break the request it is sent in, and an
// answer's header that long is no validator.
inline constexpr std::size_t kLongestValidator = 256;
bool IsSendableValidator(std::string_view validator);

// What an answer of 200 or 206 says of the whole file it is (or is part of); a validator that is
// not sendable is left out.
ResumeRecord RecordOf(const platform::HttpResponse& response);

// Where a 206 answer's bytes begin and the whole file's size, from its Content-Range; nothing
// when the header is missing or malformed (total -1 for "*").
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t total = -1;
  std::int64_t last = -1;  // the last byte of the answer
};
std::optional<ContentRange> ParseContentRange(const std::string& text);

std::string ResumeRecordPath(const std::string& download);
// Nothing when there is none or it does not read as one; a validator that is not sendable is left
// out of what it reads.
std::optional<ResumeRecord> ReadResumeRecord(const std::string& download);
// False when it could not be written: the download is then only ever fetched whole again.
bool WriteResumeRecord(const std::string& download, const ResumeRecord& record);
// Removes a download and its record.
void RemovePartialDownload(const std::string& download);

}  // namespace tolvane
