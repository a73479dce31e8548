// The worker's hosts-file step: maps the manifest's host names to its addresses, inside a marked
// block at the end of the system's hosts file.

#include <cerrno>

#include "platform/files.h"
#include "platform/hosts.h"
#include "platform/path.h"
#include "update/files_thread.h"
#include "update/hosts_merge.h"
#include "update/status_texts.h"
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

}  // namespace

std::string GFilesThread::HostsFilePath() const {
  const std::optional<std::string> folder = HostsFolder ? HostsFolder : platform::HostsFolder();
  if (!folder) return {};
  const std::string base = *folder + platform::kPathSeparator;
  return platform::FileExists(base + "hosts.msn") ? base + "hosts.msn" : base + "hosts";
}

void GFilesThread::PatchHostsFile(const std::vector<std::string>& entries) {
  const std::string target = HostsFilePath();
  if (target.empty()) return;
  const std::optional<std::string> text = MergeHostsEntries(ReadText(target), entries);
  if (!text) return;

  // Written beside the file and moved over it, so a crash never leaves half a hosts file.
  const std::string fresh = target + ".tmp";
  if (platform::IsReadOnlyFile(target) || !WriteWholeFile(fresh, *text)) {
    platform::RemoveFile(fresh);
    throw EInOutError(EACCES);
  }
  StatusText = texts::kChangingHosts;
  ShowStatus();
  if (!platform::RenameOnto(fresh, target)) {
    platform::RemoveFile(fresh);
    throw EInOutError(EACCES);
  }
  StatusText = texts::kHostsChanged;
  ShowStatus();
}

}  // namespace tolvane
