#include "hosts/hosts_merge.h"

#include <algorithm>

#include "manifest/entries.h"
#include "platform/hosts.h"
#include "texts/failure_reasons.h"
#include "util/misc.h"

namespace tolvane {
namespace {

// Both markers begin with "#", so they read as comments. The merge writes them but does not search
// for them: it decides by the live lines, and a later merge that adds hosts appends a further
// block.
constexpr const char* kOpeningMarker = "#-------- Added by Tolvane Updater --------";
constexpr const char* kClosingMarker = "#-----------------";

std::string Trimmed(std::string_view line) {
  // Control characters count as blank, which also drops the CR of a CR LF ending. Without the
  // cast, a signed char would make bytes from 128 up negative, and non-Latin letters at the ends
  // of a comment would be cut off.
  const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

std::vector<std::string> TrimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  // A final line feed opens no further line: "a\n\nb\n" gives "a", "" and "b". The rewritten file
  // therefore does not grow by an empty line with each merge.
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(Trimmed(text.substr(begin, end - begin)));
    begin = end + 1;
  }
  return lines;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Empty parts are kept, unlike in SplitFields: "1..2" gives "1", "" and "2", and an empty text
// gives one empty part. The address and name checks rely on this to refuse doubled or trailing
// separators.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return parts;
    begin = end + 1;
  }
}

bool IsIpv4(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, '.');
  if (parts.size() != 4) return false;
  for (const std::string_view part : parts) {
    // Some address parsers read a leading zero as octal, so "010" could mean 8 or 10 and is
    // refused. Three digits at most also keep `value` far from overflow.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
  }
  return true;
}

bool IsIpv6(std::string_view text) {
  // 45 is the longest form: six groups of four digits with their colons (30), then an IPv4 tail of
  // 15.
  if (text.size() < 2 || text.size() > 45) return false;
  const std::size_t gap = text.find("::");
  // Searching from one character further on also finds an overlapping pair, so ":::" is refused
  // like two separate gaps.
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
    return false;
  }
  std::vector<std::string_view> groups;
  if (gap == std::string_view::npos) {
    groups = Split(text, ':');
  } else {
    for (const std::string_view side : {text.substr(0, gap), text.substr(gap + 2)}) {
      // Nothing stands on this side of the gap: "::1" yields the single group "1", and "::" yields
      // none. Splitting the empty side would add an empty group, which the loop below refuses.
      if (side.empty()) continue;
      for (const std::string_view group : Split(side, ':')) groups.push_back(group);
    }
  }
  std::size_t width = 0;  // in 16-bit groups
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string_view group = groups[i];
    if (i + 1 == groups.size() && group.find('.') != std::string_view::npos) {
      if (!IsIpv4(group)) return false;  // the last 32 bits written as IPv4
      width += 2;
      continue;
    }
    if (group.empty() || group.size() > 4) return false;
    for (const char c : group) {
      if (!IsHexDigit(c)) return false;
    }
    width += 1;
  }
  // Without a gap the eight groups must be written out; with one, at most seven may be, so that
  // the gap stands for at least one group of zeros.
  return gap == std::string_view::npos ? width == 8 : width < 8;
}

}  // namespace

bool IsHostAddress(std::string_view text) { return IsIpv4(text) || IsIpv6(text); }

bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  for (const std::string_view label : Split(text, '.')) {
    // The empty label also rules out a leading, doubled or trailing dot: "example." splits into
    // "example" and "".
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (const char c : label) {
      if (!IsLetterOrDigit(c) && c != '-') return false;
    }
  }
  return true;
}

bool SameHostName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsLocalHostName(std::string_view host) {
  for (const char* local :
       {"localhost", "localhost.localdomain", "ip6-localhost", "ip6-loopback"}) {
    if (SameHostName(host, local)) return true;
  }
  constexpr std::string_view kLocalDomain = ".localhost";
  return host.size() > kLocalDomain.size() &&
         SameHostName(host.substr(host.size() - kLocalDomain.size()), kLocalDomain);
}

bool NamesThisMachine(std::string_view host) {
  if (IsLocalHostName(host)) return true;
  const std::optional<std::string> own = platform::MachineName();
  if (!own || own->empty()) return false;
  const std::string_view own_name = *own;
  return SameHostName(host, own_name) || SameHostName(host, own_name.substr(0, own_name.find('.')));
}

bool IsLoopbackAddress(std::string_view address) {
  // The IPv4 check keeps a host name such as "127.example" from passing by its first four
  // characters.
  return address == "::1" || (IsIpv4(address) && address.substr(0, 4) == "127.");
}

std::optional<HostsEntryFault> HostMappingFault(std::string_view address, std::string_view host,
                                                OwnNames own) {
  if (address.empty() || host.empty()) return HostsEntryFault::kNotAddressAndName;
  if (!IsHostAddress(address)) return HostsEntryFault::kNotAnIpAddress;
  if (!IsHostName(host)) return HostsEntryFault::kBadServerName;
  const bool own_name =
      own == OwnNames::kThisMachine ? NamesThisMachine(host) : IsLocalHostName(host);
  if (own_name && !IsLoopbackAddress(address)) return HostsEntryFault::kNamesThisMachine;
  return std::nullopt;
}

HostMapping ParseHostsEntry(const std::string& entry) {
  const std::optional<manifest::HostEntry> line = manifest::ParseHostLine(entry);
  const std::optional<HostsEntryFault> fault =
      line ? HostMappingFault(line->address, line->host, OwnNames::kThisMachine)
           : HostsEntryFault::kNotAddressAndName;
  if (fault) throw EHostsEntryError(reasons::BadHostsEntry(entry, *fault));
  return {line->address, line->host};
}

std::optional<std::string> MergeHostsEntries(std::string_view hosts_text,
                                             const std::vector<std::string>& entries) {
  // Every entry is checked before anything changes; a host listed twice keeps its first address.
  std::vector<HostMapping> mappings;
  for (const std::string& entry : entries) {
    HostMapping mapping = ParseHostsEntry(entry);
    const bool listed = std::any_of(mappings.begin(), mappings.end(), [&](const HostMapping& m) {
      return SameHostName(m.host, mapping.host);
    });
    if (!listed) mappings.push_back(std::move(mapping));
  }
  std::vector<std::string> lines = TrimmedLines(hosts_text);
  std::vector<std::string> added;
  bool changed = false;
  for (const HostMapping& mapping : mappings) {
    const std::string& host = mapping.host;
    const std::string& address = mapping.address;
    bool present = false;
    for (std::string& line : lines) {
      // The fields up to a "#" that starts a comment, last first: the host names, then the address.
      const std::vector<std::string> fields =
          SplitFields(std::string_view(line).substr(0, line.find('#')), " \t");
      const bool names_host = fields.size() >= 2 && std::any_of(fields.begin(), fields.end() - 1,
                                                                [&](const std::string& name) {
                                                                  return SameHostName(name, host);
                                                                });
      if (!names_host) continue;
      if (fields.back() == address) {
        present = true;
      } else {
        line = "#" + line;
        changed = true;
      }
    }
    if (!present) added.push_back(address + "\t" + host);
  }
  if (!changed && added.empty()) return std::nullopt;

  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (!added.empty()) {
    text += std::string(kOpeningMarker) + "\r\n";
    for (const std::string& line : added) text += line + "\r\n";
    text += std::string(kClosingMarker) + "\r\n";
  }
  return text;
}

}  // namespace tolvane
