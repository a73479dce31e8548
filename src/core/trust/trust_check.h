#pragma once
// The one answer to "is this signed file to be trusted": a file and its signature, against what
// the caller trusts (its keys, its channel, the revision it asked for, the time), give one verdict;
// a file that says its own revision (the manifest) is held against the last one accepted by
// SignedAgeRefusal once it has been read. The manifest, a revision's chunk and patch lists and the
// full client archive all ask it, and each turns a refusal into its own text. Any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "trust/minisign.h"
#include "trust/signed_state.h"
#include "trust/trusted_comment.h"

namespace tolvane {

// What a signature is over: bytes, asked for only once the signature has been read (a manifest is
// read, bounded, only then), or a file read piece by piece (an archive of any size).
struct SignedContent {
  std::function<std::string()> bytes = {};
  std::string path = {};  // used when `bytes` is empty
};

struct TrustQuery {
  std::vector<minisign::PublicKey> keys = {};
  // What the trusted comment must say. Not asked of a file signed by hand (the full client
  // archive), whose comment minisign writes with no channel, revision or expiry.
  struct Comment {
    std::string channel = {};  // the one followed; empty: live
    std::int64_t now = 0;      // Unix time
    // The revision the signed file is of, when the caller knows it before using the file: "rev:"
    // must name it.
    std::optional<std::int32_t> revision = {};
  };
  std::optional<Comment> comment = {};
};

enum class TrustRefusal {
  kUnsigned,          // no signature was found beside the file
  kUnreadable,        // the signature is no minisign signature (`why` says how)
  kUnknownKey,        // signed by a key that is not trusted (`key_id`)
  kAltered,           // the file, or the trusted comment, changed after signing
  kOtherRevision,     // "rev:" names another revision than the one asked for, or none
  kExpiryUnreadable,  // the signer set a limit that cannot be told
  kExpired,           // past its "expires:"
  kOtherChannel,      // signed for another deployment
  kOlderRevision,     // a lower revision than the last one accepted
  kSignedEarlier,     // the same revision as the last one accepted, signed before it
};

struct TrustVerdict {
  std::optional<TrustRefusal> refusal;  // nothing: accepted
  std::string why;                      // kUnreadable: the parse's reason (English)
  minisign::KeyId key_id{};             // the signing key, once the signature was read
  std::string comment_text;             // the trusted comment as signed
  minisign::TrustedComment comment;     // what it says
  bool Accepted() const { return !refusal; }
};

// The verdict on `content` with `signature` (the .minisig file's text; nothing when there was
// none). Refusals are found in the order of TrustRefusal, so two faults always give the same one.
TrustVerdict CheckTrust(const SignedContent& content, const std::optional<std::string>& signature,
                        const TrustQuery& query);

// For a file whose revision is known only once it has been read (the manifest says its own):
// kOlderRevision, kSignedEarlier, or nothing when what `comment` signed as `revision` is not older
// than the last state accepted.
std::optional<TrustRefusal> SignedAgeRefusal(const minisign::TrustedComment& comment,
                                             std::int32_t revision,
                                             const std::optional<SignedState>& last);

}  // namespace tolvane
