// The Linux form of the replacement script: /bin/sh, and this process ended by its own id (never
// every process that happens to share the updater's name).

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "platform/self_replace.h"

namespace tolvane::platform {
namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

const char* const kUpdateScriptName = "Update.sh";

std::string UpdateScriptText(const std::string& folder, const std::string& name,
                             bool new_copy_exists) {
  const std::string file = Quoted(folder + "/" + name);
  std::string text = "#!/bin/sh\n";
  text += "cd " + Quoted(folder) + " || exit 1\n";
  // Only this process, and only while it still is this program: its id may be another's by then.
  const std::string pid = std::to_string(::getpid());
  text += "[ \"$(readlink /proc/" + pid + "/exe)\" = " + Quoted(OwnExecutablePath()) +
          " ] && kill -9 " + pid + " 2>/dev/null\n";
  text += "sleep 2\n";
  if (new_copy_exists) {
    text += "rm -f " + Quoted(folder + "/files.lst") + "\n";
    text += "mv -f " + Quoted(folder + "/" + name + ".New") + " " + file + "\n";
    text += "chmod +x " + file + "\n";
  }
  text += "setsid " + file + " >/dev/null 2>&1 </dev/null &\n";
  text += "rm -f " + Quoted(folder + "/" + kUpdateScriptName) + "\n";
  return text;
}

}  // namespace tolvane::platform
