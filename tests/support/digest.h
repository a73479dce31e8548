#pragma once
// The MD5 text of bytes in memory, as the manifest writes it.

#include <string>

#include "digest/md5.h"

namespace tolvane::testing {

inline std::string Md5Of(const std::string& bytes) {
  MD5Context context;
  MD5Init(context);
  MD5Update(context, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  MD5Digest digest;
  MD5Final(digest, context);
  return DigestToHex(digest);
}

}  // namespace tolvane::testing
