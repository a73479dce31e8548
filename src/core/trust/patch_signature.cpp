#include "trust/patch_signature.h"

#include "transfer/transfers.h"
#include "util/cp1251.h"

namespace tolvane {

std::string PatchSignatureProblem(const std::string& url,
                                  const std::vector<minisign::PublicKey>& keys,
                                  const std::string& archive) {
  const std::string signature_url = url + ".minisig";
  const SmallFile fetched = FetchSmallFile(signature_url, minisign::kMaxSignatureFile);
  if (fetched.outcome != SmallFile::Outcome::kRead || fetched.status >= 400) {
    return Utf8ToCp1251("не удалось скачать подпись ") + signature_url;
  }
  std::string why;
  const std::optional<minisign::Signature> signature = minisign::ParseSignature(fetched.body, &why);
  if (!signature) return Utf8ToCp1251("подпись испорчена (") + why + ")";
  switch (minisign::VerifyFile(*signature, keys, archive)) {
    case minisign::Verdict::kValid:
      return {};
    case minisign::Verdict::kUnknownKey:
      return Utf8ToCp1251("подписан неизвестным ключом ") + minisign::KeyIdText(signature->key_id);
    case minisign::Verdict::kBadSignature:
    case minisign::Verdict::kBadTrustedComment:
      break;
  }
  return Utf8ToCp1251("подпись не подходит к скачанному файлу (он изменён или подменён)");
}

}  // namespace tolvane
