/*
 * Builds the manifest text from a ManifestContent by appending one section after another to a
 * single string, each ended by its closing tag, without which ManifestReader takes the section for
 * missing.
 */
#include "manifest/manifest.h"

namespace tolvane::manifest {
namespace {

constexpr std::string_view kEndOfLine = "\r\n";

void AppendSection(std::string& text, std::string_view name,
                   const std::vector<std::string>& lines) {
  text.append("[").append(name).append("]").append(kEndOfLine);
  for (const std::string& line : lines) text.append(line).append(kEndOfLine);
  text.append("[/").append(name).append("]").append(kEndOfLine);
}

std::vector<std::string> LinesOf(const std::vector<FileEntry>& files) {
  std::vector<std::string> lines;
  lines.reserve(files.size());
  for (const FileEntry& file : files) lines.push_back(file.Line());
  return lines;
}

}  // namespace

std::string ManifestText(const ManifestContent& content) {
  std::string text;
  // Revision 7 with no hosts gives `Rev|7` and `ModHosts|0`; one host or more turns the flag to 1.
  AppendSection(text, kSettingsSection,
                {std::string(kRevisionKey) + "|" + std::to_string(content.revision),
                 std::string(kModHostsKey) + "|" + (content.hosts.empty() ? "0" : "1")});
  std::vector<std::string> hosts;
  for (const HostEntry& host : content.hosts) hosts.push_back(host.Line());
  AppendSection(text, kHostsSection, hosts);
  // Without a launcher entry both tags are still written, and ReadSection then answers as it does
  // for a missing section.
  AppendSection(
      text, kSelfSection,
      content.self ? std::vector<std::string>{content.self->Line()} : std::vector<std::string>{});
  AppendSection(text, kCriticalFilesSection, LinesOf(content.critical_files));
  AppendSection(text, kNormalFilesSection, LinesOf(content.normal_files));
  return text;
}

}  // namespace tolvane::manifest
