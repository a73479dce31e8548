#include "launcher/instance_name.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "digest/md5.h"
#include "platform/path.h"

namespace tolvane {

std::string InstanceName(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path canonical =
      std::filesystem::weakly_canonical(platform::FromPlatformName(folder), error);
  std::string key = error ? folder : platform::ToPlatformName(canonical);
  while (key.size() > 1 && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  // Windows names a file alike in any case; POSIX names differ by it.
  if (platform::kPathSeparator == '\\') {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  MD5Context context;
  MD5Init(context);
  MD5Update(context, key.data(), static_cast<std::uint32_t>(key.size()));
  MD5Digest digest;
  MD5Final(digest, context);
  return DigestToHex(digest).substr(0, 16);
}

}  // namespace tolvane
