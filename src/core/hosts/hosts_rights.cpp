#include "hosts/hosts_rights.h"

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "texts/failure_reasons.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

const bool kWindowsSpelling = platform::kPathSeparator == '\\';

std::string BesideProgram(const std::string& name) {
  const std::string own = platform::OwnExecutablePath();
  // The folder part is joined to the name directly, so it has to end in its separator.
  return own.substr(0, platform::FolderPartLength(own)) + name + (kWindowsSpelling ? ".exe" : "");
}

// Quoted for the shell the command is typed into: single quotes for sh, double for cmd (a Windows
// name holds no double quote).
std::string Quoted(const std::string& text) {
  if (kWindowsSpelling) return '"' + text + '"';
  std::string quoted = "'";
  // Nothing can be escaped inside sh's single quotes, so a quote closes the text, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string HostsHelperBesideProgram() {
  const std::string helper = BesideProgram("tolvane-hosts");
  return platform::FileExists(helper) ? helper : std::string();
}

// The launcher lies in the game folder, where no tolvane-sync is shipped: the one installed for
// the system is the one to name then.
std::string SyncProgramForHosts() {
  const std::string beside = BesideProgram("tolvane-sync");
  return platform::FileExists(beside) ? beside : platform::FindProgramOnSearchPath("tolvane-sync");
}

std::string HostsCommandText(const std::string& program, const std::string& game_folder,
                             const std::string& hosts_folder) {
  std::string command = Quoted(program) + " --hosts-only --dir " + Quoted(game_folder);
  if (!hosts_folder.empty()) command += " --hosts-dir " + Quoted(hosts_folder);
  command = LocalNameToCp1251(command);
  return kWindowsSpelling ? reasons::InAdministratorsPrompt(command) : "sudo " + command;
}

std::string HostsCommandFor(const std::string& game_folder, const std::string& hosts_folder) {
  const std::string program = SyncProgramForHosts();
  return program.empty() ? std::string() : HostsCommandText(program, game_folder, hosts_folder);
}

}  // namespace tolvane
