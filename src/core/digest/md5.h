#pragma once
// MD5 (RFC 1321) of buffers and of whole files, and its 32-digit lowercase text. Any thread.

#include <array>
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

namespace tolvane {

struct MD5Context {
  std::array<std::uint32_t, 4> state;
  std::array<std::uint32_t, 2> count;  // bits so far, low word first
  std::array<std::uint8_t, 64> buffer;
};

using MD5Digest = std::array<std::uint8_t, 16>;

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const void* input, std::uint32_t length);
// Writes the digest and wipes the context.
void MD5Final(MD5Digest& digest, MD5Context& context);

// The digest of the file's whole content. Never fails: a file that is missing, empty or cannot be
// read whole gives the digest of empty input.
MD5Digest FileMD5(const std::string& path);
// The same, the file opened from its folder through `reader` (see platform::FolderReader).
MD5Digest FileMD5(const std::string& path, platform::FolderReader& reader);

std::string DigestToHex(const MD5Digest& digest);

}  // namespace tolvane
