#include "trust/full_client_signature.h"

#include "texts/failure_reasons.h"
#include "transfer/transfers.h"
#include "trust/trust_check.h"

namespace tolvane {

std::optional<Reason> FullClientSignatureProblem(const std::string& url,
                                                 const std::vector<minisign::PublicKey>& keys,
                                                 const std::string& archive) {
  const std::string signature_url = url + ".minisig";
  const SmallFile fetched = FetchSmallFile(signature_url, minisign::kMaxSignatureFile);
  const bool found = fetched.outcome == SmallFile::Outcome::kRead && fetched.status < 400;
  // The archive is signed by hand (`minisign -Sm`), for every channel and without a limit: only
  // the signature counts, not what its comment says.
  const TrustVerdict verdict = CheckTrust(
      SignedContent{.path = archive},
      found ? std::optional<std::string>(fetched.body) : std::nullopt, TrustQuery{.keys = keys});
  if (verdict.Accepted()) return {};
  switch (*verdict.refusal) {
    case TrustRefusal::kUnsigned:
      return reasons::FullClientSignatureNotFetched(signature_url);
    case TrustRefusal::kUnreadable:
      return reasons::FullClientSignatureUnusable(verdict.why);
    case TrustRefusal::kUnknownKey:
      return reasons::FullClientSignedByUnknownKey(minisign::KeyIdText(verdict.key_id));
    case TrustRefusal::kAltered:
      return reasons::FullClientSignatureMismatch();
    // Only the signature is asked of the archive: no comment is checked, so these cannot arise;
    // were one to, the archive would still not be the one that was signed.
    case TrustRefusal::kOtherRevision:
    case TrustRefusal::kExpiryUnreadable:
    case TrustRefusal::kExpired:
    case TrustRefusal::kOtherChannel:
    case TrustRefusal::kOlderRevision:
    case TrustRefusal::kSignedEarlier:
      break;
  }
  return reasons::FullClientSignatureMismatch();
}

}  // namespace tolvane
