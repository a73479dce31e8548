/*
 * Fetches the signature that lies beside the archive's URL, parses it and verifies the local
 * archive with it, turning the first step that fails into a reason for the user. An empty result
 * is the one that means the archive passed.
 */
#include "trust/patch_signature.h"

#include "texts/failure_reasons.h"
#include "transfer/transfers.h"

namespace tolvane {

std::optional<Reason> PatchSignatureProblem(const std::string& url,
                                            const std::vector<minisign::PublicKey>& keys,
                                            const std::string& archive) {
  const std::string signature_url = url + ".minisig";
  const SmallFile fetched = FetchSmallFile(signature_url, minisign::kMaxSignatureFile);
  // An error page can be read whole too, so the status is checked before the body is parsed as a
  // signature.
  if (fetched.outcome != SmallFile::Outcome::kRead || fetched.status >= 400) {
    return reasons::PatchSignatureNotFetched(signature_url);
  }
  std::string why;
  const std::optional<minisign::Signature> signature = minisign::ParseSignature(fetched.body, &why);
  if (!signature) return reasons::PatchSignatureUnusable(why);
  switch (minisign::VerifyFile(*signature, keys, archive)) {
    case minisign::Verdict::kValid:
      return {};
    case minisign::Verdict::kUnknownKey:
      return reasons::PatchSignedByUnknownKey(minisign::KeyIdText(signature->key_id));
    case minisign::Verdict::kBadSignature:
    case minisign::Verdict::kBadTrustedComment:
      break;
  }
  return reasons::PatchSignatureMismatch();
}

}  // namespace tolvane
