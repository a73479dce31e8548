/*
 * Finds the hosts helper beside the running program and builds the command that a person can type
 * to do the hosts step with raised rights.
 */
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

// Quoted for the shell the command is typed into: single quotes for sh, double for cmd.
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

std::string HostsCommandFor(const std::string& game_folder, const std::string& hosts_folder) {
  std::string command =
      Quoted(BesideProgram("tolvane-sync")) + " --hosts-only --dir " + Quoted(game_folder);
  if (!hosts_folder.empty()) command += " --hosts-dir " + Quoted(hosts_folder);
  // The paths are joined in the platform's encoding, then converted together.
  command = LocalNameToCp1251(command);
  return kWindowsSpelling ? reasons::InAdministratorsPrompt(command) : "sudo " + command;
}

}  // namespace tolvane
