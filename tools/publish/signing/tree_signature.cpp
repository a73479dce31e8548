#include "publish/signing/tree_signature.h"

#include <chrono>
#include <cstdint>

#include "platform/path.h"
#include "trust/trusted_comment.h"
#include "util/file_io.h"

namespace tolvane::publish {

// The trusted comment carries what the launcher checks beside the signature: when it was signed
// and the revision (a same revision signed earlier is refused), the channel, and the time after
// which the file counts as stale; and the file's name in the tree, for whoever reads a signature
// (no launcher refuses a file by it).
void SignTreeFile(const PublishOptions& options, const std::filesystem::path& file,
                  const std::string& served, const std::filesystem::path& signature) {
  std::string bytes;
  if (!ReadWholeFile(platform::ToPlatformName(file), bytes)) {
    throw PublishError("cannot read " + platform::ToPlatformName(file));
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  minisign::TrustedComment comment;
  comment.timestamp = now;
  comment.file = served;
  comment.revision = options.revision;
  // Always named, live unless the operator names another: which deployment a tree is for is then
  // the signer's word rather than what a launcher makes of a comment that says nothing.
  comment.channel = std::string(minisign::FollowedChannel(options.channel));
  if (options.expires_after_days > 0) comment.expires = now + options.expires_after_days * 86400;
  const std::string path = platform::ToPlatformName(signature);
  if (!ReplaceFileContent(path, minisign::SignMessage(*options.signing_key, bytes,
                                                      minisign::WriteTrustedComment(comment)))) {
    throw PublishError("cannot write " + path);
  }
}

}  // namespace tolvane::publish
