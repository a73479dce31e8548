/*
 * Stores the revision and signing time of the last accepted manifest as three lines of text, and
 * compares an offered one with them. Reading takes exactly what writing produces as its first
 * three lines, so the two must change together, along with the version in the heading.
 */
#include "trust/signed_state.h"

#include "util/file_io.h"
#include "util/integer.h"

namespace tolvane {
namespace {

constexpr std::string_view kHeading = "tolvane-signed 1";
constexpr std::size_t kLargestState = 256;

}  // namespace

std::optional<SignedState> ReadSignedState(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text) || text.size() > kLargestState) return std::nullopt;
  const std::size_t first = text.find('\n');
  // A missing newline passes on as npos, so one test of `third` covers all three. For
  // "tolvane-signed 1\n7\n1000\n" they are at 16, 18 and 23, giving "7" and "1000".
  const std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
  const std::size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
  if (third == std::string::npos || text.substr(0, first) != kHeading) return std::nullopt;
  const std::optional<std::int32_t> revision =
      ParseInteger(text.substr(first + 1, second - first - 1));
  const std::optional<std::int64_t> signed_at =
      ParseInteger64(text.substr(second + 1, third - second - 1));
  if (!revision || !signed_at || *signed_at < 0) return std::nullopt;
  return SignedState{*revision, *signed_at};
}

bool WriteSignedState(const std::string& path, const SignedState& state) {
  return ReplaceFileContent(path, std::string(kHeading) + "\n" + std::to_string(state.revision) +
                                      "\n" + std::to_string(state.signed_at) + "\n");
}

SignedAge AgeOf(const SignedState& offered, const std::optional<SignedState>& last) {
  // After revision 7 signed at 1000, revision 8 signed at 900 is current: time counts only between
  // equal revisions.
  if (!last || offered.revision > last->revision) return SignedAge::kCurrent;
  if (offered.revision < last->revision) return SignedAge::kOlderRevision;
  return offered.signed_at < last->signed_at ? SignedAge::kSignedEarlier : SignedAge::kCurrent;
}

}  // namespace tolvane
