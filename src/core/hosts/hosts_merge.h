#pragma once
// The rules by which the manifest's host names enter the hosts file, as text in and text out.
// Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "texts/reason.h"

namespace tolvane {

// An entry that may not reach the hosts file, with its reason: a run meets it as the failure that
// ends it.
class EHostsEntryError : public ERunFailure {
 public:
  using ERunFailure::ERunFailure;
};

// An IPv4 address in dotted decimal, or an IPv6 address in its text forms.
bool IsHostAddress(std::string_view text);
// A host name of letters, digits, dots and hyphens: labels of 1 to 63 characters that neither
// begin nor end with a hyphen, 253 characters at most.
bool IsHostName(std::string_view text);

// True for a name every machine answers to itself: localhost and its forms (RFC 6761), in any
// letter case.
bool IsLocalHostName(std::string_view host);
// True for a name this machine answers to itself: a local host name, or the machine's own name,
// whole or its first label, in any letter case. Mapped elsewhere, programs that talk to this
// computer by that name would reach another one.
bool NamesThisMachine(std::string_view host);
// True for an address of this machine itself: 127.0.0.0/8 or ::1.
bool IsLoopbackAddress(std::string_view address);
// True when both name the same host: host names are the same in any letter case.
bool SameHostName(std::string_view a, std::string_view b);

// Whose own names an entry may not send elsewhere: those of the machine it is applied on, or,
// where that machine is not known (the publisher, for every player's), those of every machine.
enum class OwnNames : std::uint8_t { kThisMachine, kEveryMachine };
// Why `address` and `host` may not be mapped (neither empty, an address, a host name, and a name
// of the machine itself only to a loopback address); nothing when they may.
std::optional<HostsEntryFault> HostMappingFault(std::string_view address, std::string_view host,
                                                OwnNames own);

// The entry's address and host name, both checked (a name of this machine may be mapped to a
// loopback address only); EHostsEntryError naming the entry otherwise.
struct HostMapping {
  std::string address;
  std::string host;
};
HostMapping ParseHostsEntry(const std::string& entry);

// The hosts file's new text after merging `entries` ("address|host", earlier fields ignored):
// every line is trimmed; a live line that names the host (as one of its names, in any letter
// case) with another address is commented out; hosts that no live line maps to their address are
// added in a marked block at the end; lines end in CR LF. A host listed twice keeps its first
// address. Nothing when every entry is already mapped and no line names one with another address,
// so a merged file needs no second merge.
// Every entry is checked first: one that is not an address and a host name (ParseHostsEntry)
// changes nothing and raises EHostsEntryError.
std::optional<std::string> MergeHostsEntries(std::string_view hosts_text,
                                             const std::vector<std::string>& entries);

}  // namespace tolvane
