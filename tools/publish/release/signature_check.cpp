/*
 * Decides whether one file's signature holds and words what does not as faults for the operator. A
 * missing signature, one that does not parse or a failed verification ends CheckSignatureOf at
 * once, and the trusted comment is read only after VerifyFile passed. Revision and expiry are then
 * judged separately, so faults of both can be reported together.
 */
#include "publish/release/signature_check.h"

#include <chrono>
#include <optional>

#include "platform/path.h"
#include "trust/trusted_comment.h"
#include "util/file_io.h"

namespace tolvane::publish {
namespace {

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Null stands for a signature that holds. The return after the switch serves a value that no case
// names.
const char* VerdictFault(minisign::Verdict verdict) {
  switch (verdict) {
    case minisign::Verdict::kValid:
      return nullptr;
    case minisign::Verdict::kUnknownKey:
      return "signed by a key that is not the one given";
    case minisign::Verdict::kBadSignature:
      return "does not match the file (the file changed after signing: sign the tree again)";
    case minisign::Verdict::kBadTrustedComment:
      return "its trusted comment was changed after signing";
  }
  return "cannot be checked";
}

}  // namespace

bool CheckSignatureOf(const std::filesystem::path& file, const std::string& served,
                      std::int32_t revision, const std::vector<minisign::PublicKey>& keys,
                      std::vector<std::string>& faults) {
  const std::string name = served + ".minisig";
  std::string text;
  if (!ReadWholeFile(platform::ToPlatformName(std::filesystem::path(file) += ".minisig"), text)) {
    faults.push_back(name + ": missing; launchers that trust the key refuse " + served);
    return false;
  }
  std::string why;
  const std::optional<minisign::Signature> signature = minisign::ParseSignature(text, &why);
  if (!signature) {
    faults.push_back(name + ": not a signature: " + why);
    return false;
  }
  if (const char* fault =
          VerdictFault(minisign::VerifyFile(*signature, keys, platform::ToPlatformName(file)))) {
    faults.push_back(name + ": " + fault);
    return false;
  }
  const minisign::TrustedComment comment = minisign::ReadTrustedComment(signature->trusted_comment);
  // The caller's list may already hold faults, so success means that it did not grow, not that it
  // is empty.
  const std::size_t before = faults.size();
  if (comment.revision && *comment.revision != revision) {
    faults.push_back(name + ": signs revision " + std::to_string(*comment.revision) + ", not " +
                     std::to_string(revision));
  }
  if (comment.expiry_unreadable) faults.push_back(name + ": its expiry does not read");
  // Compared in seconds since 1970: an expiry of 1000 counts as expired at 1000 and still holds at
  // 999. A comment without an expiry passes.
  if (comment.expires && *comment.expires <= Now()) {
    faults.push_back(name + ": expired; sign the tree again (tolvane-publish sign)");
  }
  return faults.size() == before;
}

}  // namespace tolvane::publish
