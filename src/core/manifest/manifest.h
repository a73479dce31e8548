#pragma once
// The manifest `files.lst` as a whole: its sections and header keys, and its text as the publisher
// writes it. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/entries.h"

namespace tolvane::manifest {

inline constexpr std::string_view kSettingsSection = "settings";
inline constexpr std::string_view kHostsSection = "hosts";
inline constexpr std::string_view kSelfSection = "self";
inline constexpr std::string_view kCriticalFilesSection = "files_critical";
inline constexpr std::string_view kNormalFilesSection = "files_normal";
// Every section a launcher reads.
inline const std::vector<std::string_view> kSections = {
    kSettingsSection, kHostsSection, kSelfSection, kCriticalFilesSection, kNormalFilesSection};
// Keys of the settings section: the manifest's revision, and 1 when its hosts are to be mapped.
inline constexpr std::string_view kRevisionKey = "Rev";
inline constexpr std::string_view kModHostsKey = "ModHosts";

// What a published manifest says.
struct ManifestContent {
  std::int32_t revision = 0;
  std::vector<HostEntry> hosts = {};   // mapped by the launchers when there is any (ModHosts 1)
  std::optional<FileEntry> self = {};  // the launcher's own executable
  std::vector<FileEntry> critical_files = {};  // checked on every run
  std::vector<FileEntry> normal_files = {};    // checked when the revision moves
};

// The manifest's text: every section in a fixed order, lines ending in CR LF.
std::string ManifestText(const ManifestContent& content);

}  // namespace tolvane::manifest
