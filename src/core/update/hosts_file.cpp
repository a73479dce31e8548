// The worker's hosts-file step: maps the manifest's host names to its addresses, inside a marked
// block at the end of the system's hosts file.

#include <cerrno>

#include "platform/files.h"
#include "platform/hosts.h"
#include "platform/path.h"
#include "update/files_thread.h"
#include "update/status_texts.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/misc.h"
#include "util/stream.h"

namespace tolvane {
namespace {

constexpr const char* kOpeningMarker = "#-------- Added by Tolvane Updater --------";
constexpr const char* kClosingMarker = "#-----------------";

std::string Trimmed(std::string_view line) {
  const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

std::vector<std::string> ReadLines(const std::string& path) {
  TFileStream file(path, TFileStream::Access::kRead);
  std::string text;
  char buffer[65536];
  for (std::int32_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  std::vector<std::string> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(Trimmed(std::string_view(text).substr(begin, end - begin)));
    begin = end + 1;
  }
  return lines;
}

bool Mentions(const std::string& line, const std::string& text) {
  return SearchText(1, line, text) != 0;
}

}  // namespace

void GFilesThread::PatchHostsFile(const std::vector<std::string>& entries) {
  const std::optional<std::string> folder = HostsFolder ? HostsFolder : platform::HostsFolder();
  if (!folder) return;
  const std::string base = *folder + platform::kPathSeparator;
  const std::string target =
      platform::FileExists(base + "hosts.msn") ? base + "hosts.msn" : base + "hosts";
  std::vector<std::string> lines = ReadLines(target);

  std::vector<std::string> block = {kOpeningMarker};
  for (const std::string& entry : entries) {
    const std::vector<std::string> fields = SplitFields(entry, "|");
    const std::string& host = FieldAt(fields, 0);
    const std::string& address = FieldAt(fields, 1);
    bool present = false;
    for (std::string& line : lines) {
      if (!Mentions(line, host) || line.front() == '#') continue;
      present = Mentions(line, address + "\t") || Mentions(line, address + " ");
      if (!present) line = "#" + line;
    }
    if (!present) block.push_back(address + "\t" + host);
  }
  block.push_back(kClosingMarker);
  if (block.size() <= 2) return;

  std::string text;
  for (const std::vector<std::string>* part : {&lines, &block}) {
    for (const std::string& line : *part) text += line + "\r\n";
  }
  // Written beside the file and moved over it, so a crash never leaves half a hosts file.
  const std::string fresh = target + ".tmp";
  if (platform::IsReadOnlyFile(target) || !WriteWholeFile(fresh, text)) {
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
