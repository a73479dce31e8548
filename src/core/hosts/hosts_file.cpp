// The hosts file's rewrite: the manifest's host names mapped to its addresses inside a marked block
// at the end of the system's hosts file.

#include "hosts/hosts_file.h"

#include <cerrno>

#include "hosts/hosts_merge.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/hosts.h"
#include "platform/path.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// Read through the stream, so that a missing or unreadable file raises its own error text.
std::string ReadText(const std::string& path) {
  TFileStream file(path, TFileStream::Access::kRead);
  std::string text;
  char buffer[65536];
  for (std::int32_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

[[noreturn]] void FailWrite(const std::string& fresh, int error) {
  platform::RemoveFile(fresh);
  throw EInOutError(error != 0 ? error : EACCES);
}

}  // namespace

std::string HostsFileIn(const std::string& folder) {
  const std::string base = folder + platform::kPathSeparator;
  return platform::FileExists(base + "hosts.msn") ? base + "hosts.msn" : base + "hosts";
}

bool RewriteHostsFile(const std::string& path, const std::vector<std::string>& entries,
                      const std::function<void()>& before_rename) {
  const std::optional<std::string> text = MergeHostsEntries(ReadText(path), entries);
  if (!text) return false;
  // Written beside the file and moved over it, so a crash never leaves half a hosts file.
  const std::string fresh = path + ".tmp";
  if (platform::IsReadOnlyFile(path)) FailWrite(fresh, EACCES);
  if (!WriteWholeFile(fresh, *text)) FailWrite(fresh, platform::LastErrorCode());
  if (!platform::CopyModeAndOwner(path, fresh)) FailWrite(fresh, platform::LastErrorCode());
  if (before_rename) before_rename();
  if (!platform::RenameOnto(fresh, path)) FailWrite(fresh, platform::LastErrorCode());
  return true;
}

}  // namespace tolvane
