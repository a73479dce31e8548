#include "run/signature_step.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/files.h"
#include "texts/failure_reasons.h"
#include "transfer/transfers.h"
#include "trust/minisign.h"
#include "trust/signed_state.h"
#include "trust/trusted_comment.h"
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

void VerifyManifest(RunContext& run, const std::string& manifest_url, const std::string& local,
                    const std::string& manifest_path) {
  const std::string signature_url = manifest_url + ".minisig";
  const SmallFile fetched = FetchSmallFile(signature_url, minisign::kMaxSignatureFile);
  // Whatever refuses the manifest takes its download away with it, and any manifest an earlier
  // run left.
  const auto refuse = [&local, &manifest_path](const Reason& reason) {
    platform::RemoveFile(local);
    platform::RemoveFile(manifest_path);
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
  const minisign::TrustedComment comment = minisign::ReadTrustedComment(signature->trusted_comment);
  if (comment.expiry_unreadable) {
    refuse(reasons::ManifestExpiryUnreadable(signature->trusted_comment));
  }
  if (comment.expires) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (now > *comment.expires) refuse(reasons::ManifestExpired(*comment.expires));
  }
  // Another deployment's tree signed with the same key (a staging build of a far higher revision)
  // would otherwise be taken, and every live manifest after it refused as old.
  if (!minisign::IsForChannel(comment, run.options.channel)) {
    refuse(
        reasons::ManifestOtherChannel(comment.channel.value_or(std::string()),
                                      std::string(minisign::FollowedChannel(run.options.channel))));
  }
  run.state.signed_comment = comment;
}

void AcceptSignedRevision(RunContext& run, std::int32_t revision) {
  const std::string state_path = run.state.base_dir + std::string(kSignedStateFile);
  const std::optional<SignedState> last = ReadSignedState(state_path);
  const SignedState offered{revision, run.state.signed_comment->timestamp.value_or(0)};
  const auto refuse = [](const Reason& reason) { throw EManifestRefused(reason); };
  switch (AgeOf(offered, last)) {
    case SignedAge::kOlderRevision:
      refuse(reasons::ManifestRolledBack(
          revision, last->revision, std::string(minisign::FollowedChannel(run.options.channel))));
      break;
    case SignedAge::kSignedEarlier:
      refuse(reasons::ManifestSignedEarlier(revision, offered.signed_at, last->signed_at));
      break;
    case SignedAge::kCurrent:
      break;
  }
  // A revision no signed manifest ever reached was not set by one (an answer of the unsigned days,
  // perhaps forged): the folder is checked in full and reaches the signed revision instead.
  if (run.state.at_revision > (last ? std::max(last->revision, revision) : revision)) {
    run.state.at_revision = 0;
  }
  if ((!last || last->revision != offered.revision || last->signed_at != offered.signed_at) &&
      !WriteSignedState(state_path, offered)) {
    refuse(reasons::FileFailed(FileAction::kWrite, std::string(kSignedStateFile),
                               platform::LastErrorCode()));
  }
}

}  // namespace tolvane
