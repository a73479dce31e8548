// pkexec: the desktop's (or the terminal's) polkit agent asks for the password, and pkexec runs the
// program as root with a clean environment.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/elevation.h"

// POSIX leaves this declaration to the program; it hands pkexec the environment of this process.
extern char** environ;

namespace tolvane::platform {
namespace {

// Tries the PATH folders in order and returns the first executable match, or an empty string.
// Empty entries are skipped: "/usr/bin::/bin" tries only /usr/bin and /bin.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t begin = 0; begin <= folders.size();) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(begin, end - begin) + "/" + name;
    if (end > begin && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

// A display variable counts only when it is set and not empty; otherwise standard input must be a
// terminal.
bool PromptPossible() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland) || ::isatty(STDIN_FILENO) == 1;
}

}  // namespace

// Blocks until the elevated program ends. The early returns fill in only `detail` and leave
// `outcome` at its initial value.
ElevatedRun RunElevated(const std::string& program, const std::vector<std::string>& arguments) {
  ElevatedRun run;
  const std::string pkexec = FindOnPath("pkexec");
  if (pkexec.empty()) {
    run.detail = "pkexec is not installed";
    return run;
  }
  if (!PromptPossible()) {
    run.detail = "no display or terminal to ask for the password on";
    return run;
  }
  std::vector<std::string> args = {pkexec, program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number directly instead of setting errno.
  if (const int error = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ)) {
    run.detail = std::strerror(error);
    return run;
  }
  int status = 0;
  // A signal can interrupt the wait, which is then taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // pkexec's own codes: 126, the dialog was dismissed; 127, not authorised or no agent.
  if (code == 126 || code == 127) {
    run.outcome = ElevatedRun::Outcome::kRefused;
    run.detail = code == 126 ? "the password prompt was dismissed"
                             : "not authorised, or no agent to ask for the password";
    return run;
  }
  run.outcome = ElevatedRun::Outcome::kRan;
  run.exit_code = code;
  return run;
}

}  // namespace tolvane::platform
