// tolvane-hosts: maps host names in the system's hosts file, and nothing else. The launcher starts
// it with the administrator's rights (pkexec, the elevation prompt) when it may not write the
// hosts file itself, so it trusts none of its arguments: every entry must be an address and a host
// name, or nothing is changed.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/hosts_file.h"
#include "hosts/hosts_merge.h"
#include "platform/hosts.h"
#include "util/cp1251.h"
#include "util/stream.h"

namespace {

constexpr const char* kHelp =
    R"(tolvane-hosts: maps host names in the system's hosts file (for the Tolvane launcher)

Usage: tolvane-hosts [--hosts-dir FOLDER] ADDRESS=HOST...

  ADDRESS=HOST        an IPv4 or IPv6 address and a host name (letters, digits, dots, hyphens)
  --hosts-dir FOLDER  the folder of the hosts file (default: the system's); refused when started
                      through pkexec, where only the system's hosts file may be changed

The entries are merged into the hosts file exactly as the launcher does; the file keeps its
permissions and owner. Exit status: 0 when the names are mapped, 1 when nothing was changed
because of an error, 2 for a wrong call.
)";

int Fail(const std::string& cp1251_reason, int status = 1) {
  std::fprintf(stderr, "%s\n", tolvane::Cp1251ToUtf8(cp1251_reason).c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  std::vector<std::string> entries;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--hosts-dir" && i + 1 < argc) {
      // Whoever asked pkexec for root must not choose which file root rewrites.
      if (std::getenv("PKEXEC_UID") != nullptr)
        return Fail("--hosts-dir is refused under pkexec", 2);
      folder = argv[++i];
      continue;
    }
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos || arg.rfind("--", 0) == 0) {
      std::fputs(kHelp, stderr);
      return 2;
    }
    entries.push_back(arg.substr(0, equals) + "|" + arg.substr(equals + 1));
  }
  if (entries.empty()) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  if (folder.empty()) {
    const std::optional<std::string> system = tolvane::platform::HostsFolder();
    if (!system) return Fail("this system names no hosts file");
    folder = *system;
  }
  const std::string target = tolvane::HostsFileIn(folder);
  try {
    const bool changed = tolvane::RewriteHostsFile(target, entries);
    std::printf("tolvane-hosts: %s %s\n",
                changed ? "mapped the names in" : "already maps the names:", target.c_str());
    return 0;
  } catch (const tolvane::EHostsEntryError& error) {
    return Fail(error.what());
  } catch (const tolvane::EInOutError& error) {
    return Fail("cannot write " + target + ": " +
                tolvane::platform::ErrorMessage(error.ErrorCode()));
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
