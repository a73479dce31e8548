// tolvane-hosts: maps host names in the system's hosts file, and nothing else. The launcher starts
// it with the administrator's rights (pkexec, the elevation prompt) when it may not write the
// hosts file itself, so it trusts none of its arguments: every entry must be an address and a host
// name, or nothing is changed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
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
because of an error, 2 for a wrong call. --version prints the release.
)";

const tolvane::cli::Program program("tolvane-hosts");

int Fail(const std::string& cp1251_reason) {
  return program.Failure(tolvane::Cp1251ToUtf8(cp1251_reason));
}

// The entries as the merge takes them ("address|host"); nothing when one is no ADDRESS=HOST.
std::optional<std::vector<std::string>> Entries(const std::vector<std::string>& operands,
                                                std::string& wrong) {
  std::vector<std::string> entries;
  for (const std::string& operand : operands) {
    const std::size_t equals = operand.find('=');
    if (equals == std::string::npos) {
      wrong = "'" + operand + "' is not ADDRESS=HOST";
      return std::nullopt;
    }
    entries.push_back(operand.substr(0, equals) + "|" + operand.substr(equals + 1));
  }
  if (entries.empty()) wrong = "no ADDRESS=HOST given";
  return entries.empty() ? std::nullopt : std::optional(entries);
}

constexpr tolvane::cli::OptionSpec kOptions[] = {{"--hosts-dir", true}};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  tolvane::cli::Arguments args;
  try {
    args = tolvane::cli::Parse(words, kOptions);
  } catch (const tolvane::cli::WrongCall& wrong) {
    return program.WrongCallOf(wrong.what());
  }
  if (args.help) return program.PrintHelp(kHelp);
  if (args.version) return program.PrintVersion();
  std::string folder = args.Value("--hosts-dir").value_or("");
  // Whoever asked pkexec for root must not choose which file root rewrites.
  if (args.Has("--hosts-dir") && std::getenv("PKEXEC_UID") != nullptr) {
    return program.Refused("--hosts-dir is refused under pkexec");
  }
  std::string wrong;
  const auto entries = Entries(args.operands, wrong);
  if (!entries) return program.WrongCallOf(wrong);
  if (folder.empty()) {
    const std::optional<std::string> system = tolvane::platform::HostsFolder();
    if (!system) return Fail("this system names no hosts file");
    folder = *system;
  }
  const std::string target = tolvane::HostsFileIn(folder);
  try {
    const bool changed = tolvane::RewriteHostsFile(target, *entries);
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
