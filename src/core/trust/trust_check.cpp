/*
 * Turns a signature's text, the content it covers and the caller's demands into one verdict,
 * stopping at the first refusal. CheckTrust parses, verifies, and only then weighs what the
 * trusted comment says, since before that anyone could have written it. SignedAgeRefusal is a
 * separate, later step for content that names its own revision.
 */
#include "trust/trust_check.h"

#include <utility>

namespace tolvane {
namespace {

// Takes the verdict by value so that what was gathered so far, such as `why` or the key id,
// travels with the refusal.
TrustVerdict Refused(TrustVerdict verdict, TrustRefusal refusal) {
  verdict.refusal = refusal;
  return verdict;
}

}  // namespace

TrustVerdict CheckTrust(const SignedContent& content, const std::optional<std::string>& signature,
                        const TrustQuery& query) {
  TrustVerdict verdict;
  if (!signature) return Refused(std::move(verdict), TrustRefusal::kUnsigned);
  const std::optional<minisign::Signature> parsed =
      minisign::ParseSignature(*signature, &verdict.why);
  if (!parsed) return Refused(std::move(verdict), TrustRefusal::kUnreadable);
  verdict.key_id = parsed->key_id;
  // Filled in before the check, so a kUnknownKey or kAltered verdict carries a comment that no
  // signature has confirmed.
  verdict.comment_text = parsed->trusted_comment;
  verdict.comment = minisign::ReadTrustedComment(parsed->trusted_comment);
  const minisign::Verdict checked = content.bytes
                                        ? minisign::Verify(*parsed, query.keys, content.bytes())
                                        : minisign::VerifyFile(*parsed, query.keys, content.path);
  switch (checked) {
    case minisign::Verdict::kValid:
      break;
    case minisign::Verdict::kUnknownKey:
      return Refused(std::move(verdict), TrustRefusal::kUnknownKey);
    case minisign::Verdict::kBadSignature:
    case minisign::Verdict::kBadTrustedComment:
      return Refused(std::move(verdict), TrustRefusal::kAltered);
  }
  // Without demands on the comment, a valid signature is enough.
  if (!query.comment) return verdict;
  const TrustQuery::Comment& asked = *query.comment;
  const minisign::TrustedComment& said = verdict.comment;
  if (asked.revision && said.revision != *asked.revision) {
    return Refused(std::move(verdict), TrustRefusal::kOtherRevision);
  }
  if (said.expiry_unreadable) return Refused(std::move(verdict), TrustRefusal::kExpiryUnreadable);
  // The limit itself still counts as in time: with "expires" 1000, a `now` of 1000 passes and 1001
  // is refused.
  if (said.expires && asked.now > *said.expires) {
    return Refused(std::move(verdict), TrustRefusal::kExpired);
  }
  // Another deployment's tree signed with the same key (a staging build of a far higher revision)
  // would otherwise be taken, and every live file after it refused as old.
  if (!minisign::IsForChannel(said, asked.channel)) {
    return Refused(std::move(verdict), TrustRefusal::kOtherChannel);
  }
  return verdict;
}

std::optional<TrustRefusal> SignedAgeRefusal(const minisign::TrustedComment& comment,
                                             std::int32_t revision,
                                             const std::optional<SignedState>& last) {
  // A missing timestamp becomes 0, which SignedState uses for a signature that did not say.
  switch (AgeOf(SignedState{revision, comment.timestamp.value_or(0)}, last)) {
    case SignedAge::kCurrent:
      return std::nullopt;
    case SignedAge::kOlderRevision:
      return TrustRefusal::kOlderRevision;
    case SignedAge::kSignedEarlier:
      return TrustRefusal::kSignedEarlier;
  }
  return std::nullopt;
}

}  // namespace tolvane
