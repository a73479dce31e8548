#include "publish/tree_signature.h"

#include <chrono>
#include <cstdint>

#include "platform/path.h"
#include "trust/trusted_comment.h"
#include "util/file_io.h"

namespace tolvane::publish {

// The trusted comment carries what the launcher checks beside the signature: when it was signed
// and the revision (a same revision signed earlier is refused), the file it is for, the channel,
// and the time after which the file counts as stale.
void SignTreeFile(const PublishOptions& options, const std::filesystem::path& file,
                  const std::string& served, const std::filesystem::path& signature) {
  std::string bytes;
  if (!ReadWholeFile(platform::ToPlatformName(file), bytes)) {
    throw PublishError("cannot read " + platform::ToPlatformName(file));
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::string comment = "timestamp:" + std::to_string(now) + "\tfile:" + served +
                        "\trev:" + std::to_string(options.revision);
  // Always named, live unless the operator names another: which deployment a tree is for is then
  // the signer's word rather than what a launcher makes of a comment that says nothing.
  comment += "\tchannel:" + std::string(minisign::FollowedChannel(options.channel));
  if (options.expires_after_days > 0) {
    comment += "\texpires:" + std::to_string(now + options.expires_after_days * 86400);
  }
  const std::string path = platform::ToPlatformName(signature);
  if (!ReplaceFileContent(path, SignMessage(*options.signing_key, bytes, comment))) {
    throw PublishError("cannot write " + path);
  }
}

}  // namespace tolvane::publish
