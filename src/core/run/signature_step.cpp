#include "run/signature_step.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/files.h"
#include "texts/failure_reasons.h"
#include "transfer/transfers.h"
#include "trust/minisign.h"
#include "trust/signed_state.h"
#include "trust/trust_check.h"
#include "trust/trusted_comment.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// The compressed manifest of a real client is a few MiB; a file far above that is no manifest.
constexpr std::int64_t kMaxManifestBytes = 64 << 20;

std::string ReadBounded(const std::string& path) {
  TFileStream file(path, TFileStream::Access::kRead);
  const std::int64_t size = file.Size();
  // Checked before the allocation, and it also keeps the size within the 32-bit count ReadBuffer
  // takes: 64 << 20 is 67,108,864 bytes, and a file of exactly that size is still read.
  if (size > kMaxManifestBytes) throw ERunFailure(reasons::ManifestTooLarge(size));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  file.ReadBuffer(bytes.data(), static_cast<std::int32_t>(size));
  return bytes;
}

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The player's text for a manifest refused by `verdict`; `revision` and `last` are the manifest's
// own revision and the last signed state accepted, once they are known.
Reason ManifestRefusal(const RunContext& run, const std::string& signature_url,
                       const SmallFile& fetched, const TrustVerdict& verdict,
                       std::int32_t revision = 0, const std::optional<SignedState>& last = {}) {
  switch (*verdict.refusal) {
    case TrustRefusal::kUnsigned:
      if (fetched.outcome == SmallFile::Outcome::kTooLong) {
        return reasons::SignatureUnusable(signature_url, "longer than a signature file can be");
      }
      if (fetched.outcome != SmallFile::Outcome::kRead) {
        return reasons::SignatureNotFetched(signature_url, fetched.failure);
      }
      return reasons::SignatureMissing(signature_url, fetched.status);
    case TrustRefusal::kUnreadable:
      return reasons::SignatureUnusable(signature_url, verdict.why);
    case TrustRefusal::kUnknownKey:
      return reasons::UnknownSigningKey(minisign::KeyIdText(verdict.key_id));
    // The manifest asks no "rev:" of its signature (its revision is its own header's); were it
    // asked, a signature of another revision would not be this manifest's.
    case TrustRefusal::kOtherRevision:
    case TrustRefusal::kAltered:
      return reasons::SignatureMismatch();
    case TrustRefusal::kExpiryUnreadable:
      return reasons::ManifestExpiryUnreadable(verdict.comment_text);
    case TrustRefusal::kExpired:
      return reasons::ManifestExpired(*verdict.comment.expires);
    case TrustRefusal::kOtherChannel:
      return reasons::ManifestOtherChannel(
          verdict.comment.channel.value_or(std::string()),
          std::string(minisign::FollowedChannel(run.options.channel)));
    case TrustRefusal::kOlderRevision:
      return reasons::ManifestRolledBack(
          revision, last->revision, std::string(minisign::FollowedChannel(run.options.channel)));
    case TrustRefusal::kSignedEarlier:
      return reasons::ManifestSignedEarlier(revision, verdict.comment.timestamp.value_or(0),
                                            last->signed_at);
  }
  return reasons::SignatureMismatch();
}

}  // namespace

void VerifyManifest(RunContext& run, const std::string& manifest_url, const std::string& local,
                    const std::string& manifest_path) {
  const std::string signature_url = manifest_url + ".minisig";
  const SmallFile fetched =
      FetchSmallFile(signature_url, minisign::kMaxSignatureFile, run.options.stop);
  run.CheckStop();  // a signature cut by the stop is none the manifest is refused for
  const bool found = fetched.outcome == SmallFile::Outcome::kRead && fetched.status < 400;
  TrustQuery query{.keys = run.options.trusted_keys};
  query.comment = TrustQuery::Comment{.channel = run.options.channel, .now = UnixNow()};
  const TrustVerdict verdict =
      CheckTrust(SignedContent{.bytes = [&local] { return ReadBounded(local); }},
                 found ? std::optional<std::string>(fetched.body) : std::nullopt, query);
  if (!verdict.Accepted()) {
    // Whatever refuses the manifest takes its download away with it, and any manifest an earlier
    // run left.
    platform::RemoveFile(local);
    platform::RemoveFile(manifest_path);
    throw ERunFailure(ManifestRefusal(run, signature_url, fetched, verdict));
  }
  run.state.signed_comment = verdict.comment;
}

void AcceptSignedRevision(RunContext& run, std::int32_t revision) {
  const std::string state_path = run.state.base_dir + std::string(kSignedStateFile);
  const std::optional<SignedState> last = ReadSignedState(state_path);
  TrustVerdict verdict;
  verdict.comment = *run.state.signed_comment;
  verdict.refusal = SignedAgeRefusal(verdict.comment, revision, last);
  if (!verdict.Accepted()) {
    throw EManifestRefused(ManifestRefusal(run, {}, {}, verdict, revision, last));
  }
  const SignedState offered{revision, verdict.comment.timestamp.value_or(0)};
  // A revision no signed manifest ever reached was not set by one (an answer of the unsigned days,
  // perhaps forged): the folder is checked in full and reaches the signed revision instead.
  if (run.state.at_revision > (last ? std::max(last->revision, revision) : revision)) {
    run.state.at_revision = 0;
  }
  if ((!last || last->revision != offered.revision || last->signed_at != offered.signed_at) &&
      !WriteSignedState(state_path, offered)) {
    throw EManifestRefused(reasons::FileFailed(FileAction::kWrite, std::string(kSignedStateFile),
                                               platform::LastErrorCode()));
  }
}

}  // namespace tolvane
