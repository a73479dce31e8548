#pragma once
// What a signature's trusted comment says of the signed file: when it was signed, until when it
// holds, of which revision, and for which channel (a deployment such as "live" or "staging"). The
// comment is bound to the signature, so whatever it says is the signer's word. The publisher writes
// it and the launcher reads it here, with one set of key names. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::minisign {

// The keys, as "key:value".
inline constexpr std::string_view kTimestampKey = "timestamp";
inline constexpr std::string_view kFileKey = "file";
inline constexpr std::string_view kRevisionKey = "rev";
inline constexpr std::string_view kChannelKey = "channel";
inline constexpr std::string_view kExpiresKey = "expires";

struct TrustedComment {
  std::optional<std::int64_t> timestamp = {};  // "timestamp:N", the Unix time of signing
  // "file:NAME", the signed file's name in its tree. For the operator reading a signature; nothing
  // refuses a file by it: `minisign -Sm` writes the name as it was on the signer's disk, which a
  // hand-signed archive or a tree served under other names never matches, and what a file is
  // (a manifest, a list of its revision) is told by its own format and by "rev:".
  std::optional<std::string> file = {};
  std::optional<std::int64_t> expires = {};   // "expires:N", the earliest when given twice
  std::optional<std::string> channel = {};    // "channel:NAME"
  std::optional<std::int64_t> revision = {};  // "rev:N", the revision of what was signed
  // An expiry key in any spelling or spacing ("EXPIRES:", "expires : "), or glued to the word
  // before it ("file:a,expires:N"), whose value is no Unix time: the signer meant a limit that
  // cannot be told, so the manifest is not to be used.
  bool expiry_unreadable = false;
};

// The words of a trusted comment, separated by blanks or tabs, as "key:value".
TrustedComment ReadTrustedComment(std::string_view text);

// The comment as the publisher signs it: each key given, tab-separated, in the order timestamp,
// file, rev, channel, expires (as published trees have always carried them). ReadTrustedComment
// reads back what it was given; `expiry_unreadable` is never written.
std::string WriteTrustedComment(const TrustedComment& comment);

// A channel name as the publisher writes it: 1 to 64 letters, digits, '.', '_' or '-'.
bool IsChannelName(std::string_view name);

// The deployment players follow unless their launcher is built or started for another, and the one
// that a signature naming no channel (as trees were signed before channels) belongs to.
inline constexpr std::string_view kLiveChannel = "live";

// The channel a launcher set to `ours` follows: the live one when it was given none.
std::string_view FollowedChannel(std::string_view ours);

// Whether what `comment` signed is meant for a launcher that follows `ours`.
bool IsForChannel(const TrustedComment& comment, std::string_view ours);

}  // namespace tolvane::minisign
