/*
 * Turns an HTTP answer into a small text record beside the download and reads it back for a later
 * try. RecordOf takes the validator and whole size from the headers, WriteResumeRecord stores
 * them, and ReadResumeRecord returns them only after checking the form. The reader and the writer
 * must agree on the same three lines: heading, total, validator. Nothing here is locked, so one
 * download's record must not be used by two threads at once.
 */
#include "transfer/resume_record.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "manifest/game_paths.h"
#include "platform/files.h"
#include "util/file_io.h"
#include "util/integer.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// Compared whole when a record is read, so changing it makes the records already on disk
// unreadable.
constexpr std::string_view kRecordHeading = "tolvane-resume 1";
// A record is a few short lines; anything larger was not written by us.
constexpr std::int64_t kLargestRecord = 4096;

bool IsWeak(const std::string& etag) { return etag.rfind("W/", 0) == 0; }

// Only text closed by a newline counts as a line: "a\nb" gives just "a". A record cut off in its
// last line therefore comes out one line short and is refused.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace

// An empty validator passes, so callers test for emptiness themselves. Newlines do not pass, which
// also keeps a validator on its single line of the record.
bool IsSendableValidator(std::string_view validator) {
  if (validator.size() > kLongestValidator) return false;
  return std::all_of(validator.begin(), validator.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
  });
}

ResumeRecord RecordOf(const platform::HttpResponse& response) {
  ResumeRecord record;
  // A weak ETag may not be sent in If-Range: it does not promise the same bytes.
  if (const auto etag = response.Header("ETag"); etag && !etag->empty() && !IsWeak(*etag)) {
    record.validator = *etag;
  } else if (const auto date = response.Header("Last-Modified")) {
    record.validator = *date;
  }
  if (!IsSendableValidator(record.validator)) record.validator.clear();
  // The Content-Length of a 206 counts only the part sent. For "bytes 100-199/200" it would be
  // 100, while the whole file has 200, so the total comes from Content-Range.
  if (response.Status() == 206) {
    const auto range = response.Header("Content-Range");
    const std::optional<ContentRange> parsed = range ? ParseContentRange(*range) : std::nullopt;
    if (parsed) record.total = parsed->total;
  } else if (const auto length = response.ContentLength()) {
    record.total = ParseInteger64(*length).value_or(-1);
  }
  return record;
}

std::optional<ContentRange> ParseContentRange(const std::string& text) {
  constexpr std::string_view kUnit = "bytes ";
  if (text.rfind(kUnit, 0) != 0) return std::nullopt;
  const std::size_t dash = text.find('-', kUnit.size());
  const std::size_t slash = text.find('/', kUnit.size());
  if (dash == std::string::npos || slash == std::string::npos || dash > slash) return std::nullopt;
  const auto first = ParseInteger64(text.substr(kUnit.size(), dash - kUnit.size()));
  const auto last = ParseInteger64(text.substr(dash + 1, slash - dash - 1));
  const std::string total_text = text.substr(slash + 1);
  const auto total =
      total_text == "*" ? std::optional<std::int64_t>(-1) : ParseInteger64(total_text);
  if (!first || !last || !total || *first < 0 || *last < *first) return std::nullopt;
  if (*total >= 0 && *last >= *total) return std::nullopt;
  // The order follows the fields of ContentRange: first, total, last.
  return ContentRange{*first, *total, *last};
}

std::string ResumeRecordPath(const std::string& download) {
  return download + std::string(kResumeSuffix);
}

std::optional<ResumeRecord> ReadResumeRecord(const std::string& download) {
  const std::string path = ResumeRecordPath(download);
  // Only a record of ours: a link, a pipe or a second name under its name is passed over, and
  // replaced when the next record is written.
  if (!platform::IsPlainFile(path)) return std::nullopt;
  std::string text;
  try {
    TFileStream file(path, TFileStream::Access::kRead);
    const std::int64_t size = file.Size();
    // Checked before the text is sized, so a huge file under this name costs no memory.
    if (size > kLargestRecord) return std::nullopt;
    text.resize(static_cast<std::size_t>(size));
    file.ReadBuffer(text.data(), static_cast<std::int32_t>(size));
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable record only costs the partial file
  }
  const std::vector<std::string> lines = Lines(text);
  if (lines.size() != 3 || lines[0] != kRecordHeading) return std::nullopt;
  const std::optional<std::int64_t> total = ParseInteger64(lines[1]);
  if (!total || *total < -1) return std::nullopt;
  // A validator that fails the check is dropped, not the whole record: a known total can still
  // make it usable. With an empty validator and a total of -1 nothing is left to compare, and the
  // record is refused.
  ResumeRecord record{IsSendableValidator(lines[2]) ? lines[2] : std::string(), *total};
  if (!record.Usable()) return std::nullopt;
  return record;
}

bool WriteResumeRecord(const std::string& download, const ResumeRecord& record) {
  return WriteWholeFile(ResumeRecordPath(download), std::string(kRecordHeading) + "\n" +
                                                        std::to_string(record.total) + "\n" +
                                                        record.validator + "\n");
}

void RemovePartialDownload(const std::string& download) {
  // Neither removal's result is checked, so a caller cannot take it that both names are gone.
  platform::RemoveFile(download);
  platform::RemoveFile(ResumeRecordPath(download));
}

}  // namespace tolvane
