#include "run/signature_step.h"

#include <chrono>

#include "platform/files.h"
#include "texts/failure_reasons.h"
#include "transfer/transfers.h"
#include "trust/minisign.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// The compressed manifest of a real client is a few MiB; a file far above that is no manifest.
constexpr std::int64_t kMaxManifestBytes = 64 << 20;

std::string ReadBounded(const std::string& path) {
  TFileStream file(path, TFileStream::Access::kRead);
  const std::int64_t size = file.Size();
  if (size > kMaxManifestBytes) throw ERunFailure(reasons::ManifestTooLarge(size));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  file.ReadBuffer(bytes.data(), static_cast<std::int32_t>(size));
  return bytes;
}

}  // namespace

void VerifyManifest(RunContext& run, const std::string& manifest_url, const std::string& local) {
  const std::string signature_url = manifest_url + ".minisig";
  const SmallFile fetched = FetchSmallFile(signature_url, minisign::kMaxSignatureFile);
  // Whatever refuses the manifest takes its download away with it.
  const auto refuse = [&local](const Reason& reason) {
    platform::RemoveFile(local);
    throw ERunFailure(reason);
  };
  if (fetched.outcome == SmallFile::Outcome::kTooLong) {
    refuse(reasons::SignatureUnusable(signature_url, "longer than a signature file can be"));
  }
  if (fetched.outcome != SmallFile::Outcome::kRead) {
    refuse(reasons::SignatureNotFetched(signature_url, fetched.failure));
  }
  if (fetched.status >= 400) refuse(reasons::SignatureMissing(signature_url, fetched.status));
  std::string why;
  const std::optional<minisign::Signature> signature = minisign::ParseSignature(fetched.body, &why);
  if (!signature) refuse(reasons::SignatureUnusable(signature_url, why));

  switch (minisign::Verify(*signature, run.options.trusted_keys, ReadBounded(local))) {
    case minisign::Verdict::kValid:
      break;
    case minisign::Verdict::kUnknownKey:
      refuse(reasons::UnknownSigningKey(minisign::KeyIdText(signature->key_id)));
      break;
    case minisign::Verdict::kBadSignature:
    case minisign::Verdict::kBadTrustedComment:
      refuse(reasons::SignatureMismatch());
      break;
  }
  run.state.signed_manifest = true;
  if (const std::optional<std::int64_t> expires = minisign::ExpiryOf(signature->trusted_comment)) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (now > *expires) refuse(reasons::ManifestExpired(*expires));
  }
}

}  // namespace tolvane
