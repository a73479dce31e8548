#include "trust/trusted_comment.h"

#include <algorithm>
#include <cctype>

namespace tolvane::minisign {
namespace {

constexpr std::size_t kLongestTime = 18;  // digits; far past any Unix time, short of overflow

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

std::size_t WordEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && !IsBlank(text[at])) ++at;
  return at;
}

// Digits alone are accepted, with no sign or blank. ReadWord uses it for the revision as well.
std::optional<std::int64_t> UnixTime(std::string_view digits) {
  if (digits.empty() || digits.size() > kLongestTime) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsExpiresKeyAt(std::string_view text, std::size_t at) {
  if (text.size() - at < kExpiresKey.size()) return false;
  for (std::size_t i = 0; i < kExpiresKey.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != kExpiresKey[i]) return false;
  }
  return true;
}

bool StartsWithExpiresKey(std::string_view text, std::size_t at) {
  if (!IsExpiresKeyAt(text, at)) return false;
  const std::size_t after = at + kExpiresKey.size();
  return after == text.size() || IsBlank(text[after]) || text[after] == ':' || text[after] == '=';
}

// Inside a word the key must be a key of its own ("noexpires:" is another one) and be given a
// value: a file named "dir/expires" is no expiry.
bool GluedExpiresKeyAt(std::string_view text, std::size_t at) {
  if (IsKeyCharacter(text[at - 1]) || !IsExpiresKeyAt(text, at)) return false;
  const std::size_t next = SkipBlanks(text, at + kExpiresKey.size());
  return next < text.size() && (text[next] == ':' || text[next] == '=');
}

// Reads the expiry whose key starts at `at`, however it is spaced; returns where reading goes on.
std::size_t ReadExpiry(std::string_view text, std::size_t at, TrustedComment& comment) {
  std::size_t next = SkipBlanks(text, at + kExpiresKey.size());
  if (next == text.size() || (text[next] != ':' && text[next] != '=')) {
    // An expiry that is named but cannot be read is flagged, so the caller can tell it from a
    // comment without one. Reading resumes at the word after the key.
    comment.expiry_unreadable = true;
    return next;
  }
  next = SkipBlanks(text, next + 1);
  const std::size_t end = WordEnd(text, next);
  const std::optional<std::int64_t> time = UnixTime(text.substr(next, end - next));
  if (!time) {
    comment.expiry_unreadable = true;
  } else {
    // The earliest of several expiries wins: 200 and then 100 leaves 100.
    comment.expires = std::min(comment.expires.value_or(*time), *time);
  }
  return end;
}

void ReadWord(std::string_view word, TrustedComment& comment) {
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view key = word.substr(0, colon);
  const std::string_view value = word.substr(colon + 1);
  if (key == kTimestampKey) {
    comment.timestamp = UnixTime(value);
  } else if (key == kFileKey) {
    comment.file = std::string(value);
  } else if (key == kChannelKey) {
    comment.channel = std::string(value);
  } else if (key == kRevisionKey) {
    comment.revision = UnixTime(value);
  }
}

// Reads an expiry glued into the word [at, end) after a comma or the like ("file:a,expires:N"):
// a hand-written comment may list its pairs so, and a signer's limit is never passed over for
// where it stands. Returns where reading goes on.
std::size_t ReadGluedExpiry(std::string_view text, std::size_t at, std::size_t end,
                            TrustedComment& comment) {
  for (std::size_t i = at + 1; i < end; ++i) {
    if (GluedExpiresKeyAt(text, i)) return ReadExpiry(text, i, comment);
  }
  return end;
}

}  // namespace

TrustedComment ReadTrustedComment(std::string_view text) {
  TrustedComment comment;
  for (std::size_t at = SkipBlanks(text, 0); at < text.size(); at = SkipBlanks(text, at)) {
    if (StartsWithExpiresKey(text, at)) {
      at = ReadExpiry(text, at, comment);
      continue;
    }
    const std::size_t end = WordEnd(text, at);
    ReadWord(text.substr(at, end - at), comment);
    at = ReadGluedExpiry(text, at, end, comment);
  }
  return comment;
}

std::string WriteTrustedComment(const TrustedComment& comment) {
  std::string text;
  const auto add = [&text](std::string_view key, const std::string& value) {
    if (!text.empty()) text += '\t';
    text.append(key).append(":").append(value);
  };
  if (comment.timestamp) add(kTimestampKey, std::to_string(*comment.timestamp));
  if (comment.file) add(kFileKey, *comment.file);
  if (comment.revision) add(kRevisionKey, std::to_string(*comment.revision));
  if (comment.channel) add(kChannelKey, *comment.channel);
  if (comment.expires) add(kExpiresKey, std::to_string(*comment.expires));
  return text;
}

bool IsChannelName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    // Written as ASCII ranges, so the answer does not vary with the locale.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

std::string_view FollowedChannel(std::string_view ours) {
  return ours.empty() ? kLiveChannel : ours;
}

bool IsForChannel(const TrustedComment& comment, std::string_view ours) {
  return (comment.channel ? std::string_view(*comment.channel) : kLiveChannel) ==
         FollowedChannel(ours);
}

}  // namespace tolvane::minisign
