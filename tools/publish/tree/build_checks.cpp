/*
 * Checks a build's options, revision and patterns against the client folder and the published
 * tree. CheckOptions and CheckHosts gather their findings as lines in `faults`, so that the
 * operator sees them together, and RefuseFaults turns the gathered lines into one exception. The
 * revision is settled in two steps: RevisionToPublish picks the number and lets the tree's own
 * revision pass, and CheckSameRevision then tells whether the files allow that repeat. The latter
 * needs the files' digests, so it comes after they are known.
 */
#include "publish/tree/build_checks.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

#include "hosts/hosts_merge.h"
#include "platform/path.h"
#include "publish/tree/glob.h"
#include "util/cp1251.h"
#include "util/misc.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

// Named as the operator's --host wrote it.
std::string HostsEntry(const std::string& address, const std::string& host) {
  return "--host " + address + "=" + host + ": ";
}

std::string HostFault(HostsEntryFault fault, const std::string& address, const std::string& host) {
  switch (fault) {
    case HostsEntryFault::kNotAddressAndName:
      return "an address and a host name are needed";
    case HostsEntryFault::kNotAnIpAddress:
      return address + " is not an IPv4 or IPv6 address";
    case HostsEntryFault::kBadServerName:
      return "\"" + host + "\" is not a host name (letters, digits, hyphens, dots between labels)";
    case HostsEntryFault::kNamesThisMachine:
      return host + " is the player's own computer, which may be mapped only to a loopback " +
             "address (127.0.0.0/8, ::1)";
  }
  // Reached just for a value outside the enumeration; the switch has no default, so that a
  // compiler can warn of a new fault left out.
  return {};
}

void CheckHosts(const PublishOptions& options, std::vector<std::string>& faults) {
  for (auto entry = options.hosts.begin(); entry != options.hosts.end(); ++entry) {
    const auto& [address, host] = *entry;
    if (const auto fault = HostMappingFault(address, host, OwnNames::kEveryMachine)) {
      faults.push_back(HostsEntry(address, host) + HostFault(*fault, address, host));
      // An entry that is faulty in itself is not compared with the others, so it adds one line at
      // most.
      continue;
    }
    // Looks at the entries before this one alone, so a conflict is reported at the later entry.
    // For one name mapped to A, A and B, the second entry passes as a repeat and the third is
    // faulted.
    const auto earlier = std::find_if(options.hosts.begin(), entry, [&](const auto& other) {
      return SameHostName(other.second, host) && other.first != address;
    });
    if (earlier != entry) {
      faults.push_back(HostsEntry(address, host) + host + " is mapped to " + earlier->first +
                       " already; a name has one address");
    }
  }
}

// The names a reason lists, a few of them and how many more.
std::string Listed(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 5;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    text += (i == 0 ? "" : ", ") + names[i];
  }
  // Seven names give the first five and " and 2 more".
  if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
  return text;
}

}  // namespace

void CheckOptions(const PublishOptions& options, std::vector<std::string>& faults) {
  const std::string client_name = platform::ToPlatformName(options.client);
  // Thrown at once, as fs::canonical below fails for a folder that does not exist.
  if (!fs::is_directory(options.client)) throw PublishError(client_name + ": not a folder");
  const fs::path client = fs::canonical(options.client);
  // The output folder may not exist yet, so the part that exists is resolved and the rest is kept
  // as written. With links resolved on both sides, the paths can be compared name by name.
  const fs::path out = fs::weakly_canonical(options.out);
  // Tested first because LiesInside is true for equal folders too, and this case has its own
  // message.
  if (client == out) {
    faults.push_back("the output folder may not be the client folder");
  } else if (LiesInside(out, client)) {
    faults.push_back("--out " + platform::ToPlatformName(options.out) +
                     " lies inside the client folder " + client_name +
                     ": the tree would be published as a part of the client (--out must be "
                     "outside it)");
  }
  if (options.self.find('/') != std::string::npos) {
    // An empty `self` passes both tests: the build has no updater then.
    faults.push_back(options.self + ": the updater must lie in the client folder itself");
  } else if (!options.self.empty() && !fs::is_regular_file(options.client / options.self)) {
    faults.push_back(options.self + ": the updater's file is not in the client folder");
  }
  CheckHosts(options, faults);
}

void RefuseFaults(const std::vector<std::string>& faults) {
  if (faults.empty()) return;
  std::string text;
  for (const std::string& fault : faults) text += (text.empty() ? "" : "\n") + fault;
  throw PublishError(text);
}

// With the tree at 41, a request of 0 gives 42, 41 and 50 are returned as they are, and 40 is
// refused.
std::int32_t RevisionToPublish(std::int32_t requested, std::optional<std::int32_t> published) {
  if (requested == 0 && !published) return 1;
  if (requested == 0) {
    // One more would overflow the signed 32-bit number.
    if (*published == std::numeric_limits<std::int32_t>::max()) {
      throw PublishError("the tree is at revision " + std::to_string(*published) +
                         ", the last there is");
    }
    return *published + 1;
  }
  if (published && requested < *published) {
    // The revision suggested is computed in 64 bits, as the tree may be at the largest 32-bit one.
    throw PublishError("--rev " + std::to_string(requested) + " is below the tree's revision " +
                       std::to_string(*published) +
                       ": launchers that trust a key refuse it, the others check no normal file "
                       "until a revision above " +
                       std::to_string(*published) + " (leave out --rev to publish " +
                       std::to_string(std::int64_t{*published} + 1) + ")");
  }
  return requested;
}

void CheckSameRevision(std::int32_t revision, const std::vector<ClientFile>& files,
                       const std::map<std::string, std::string>& published) {
  std::vector<std::string> changed;
  std::set<std::string> normal;
  for (const ClientFile& file : files) {
    // These are also left out of `normal`, so a file published as normal that is critical now is
    // reported by the second loop as gone from the normal ones.
    if (file.critical || file.self) continue;
    normal.insert(file.path.manifest);
    const auto found = published.find(file.path.manifest);
    if (found == published.end() || found->second != file.result.digest) {
      // Both an added file and one with another digest end here. A file whose digest was not
      // filled in counts as changed as well.
      changed.push_back(file.relative);
    }
  }
  for (const auto& [path, digest] : published) {
    // The manifest's path is CP1251 with backslashes; it is turned into UTF-8 with "/" to read
    // like the `relative` names beside it. Each CP1251 character is one byte, so replacing before
    // converting cannot split one.
    if (!normal.contains(path)) changed.push_back(Cp1251ToUtf8(ReplaceAll(path, "\\", "/")));
  }
  if (changed.empty()) return;
  const std::string number = std::to_string(revision);
  throw PublishError("--rev " + number + " is the tree's revision, but files outside the " +
                     "critical patterns changed (" + Listed(changed) +
                     "): players check those only when the revision moves (leave out --rev to "
                     "publish " +
                     std::to_string(std::int64_t{revision} + 1) + ")");
}

std::vector<std::string> UnmatchedPatterns(const PublishOptions& options,
                                           const std::vector<ClientFile>& files) {
  std::vector<std::string> lines;
  for (const std::string& pattern : options.critical) {
    const bool matched = std::any_of(files.begin(), files.end(), [&](const ClientFile& file) {
      // The same test that marks files critical in CollectClientFiles. Files refused there are not
      // in `files`, so a pattern that matches nothing else gets a line.
      return GlobMatch(pattern, file.relative);
    });
    if (!matched) lines.push_back("--critical '" + pattern + "' matches no file of the client");
  }
  return lines;
}

}  // namespace tolvane::publish
