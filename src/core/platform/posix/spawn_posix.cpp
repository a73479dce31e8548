/*
 * Looks a program up in PATH and starts commands that outlive this process. The two functions
 * share no state, but SpawnDetached does no PATH search of its own, so a bare program name has to
 * go through FindInSearchPath first.
 */
#include "platform/posix/spawn_posix.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace tolvane::platform {

std::optional<std::string> FindInSearchPath(const std::string& name) {
  const char* search_path = std::getenv("PATH");
  if (search_path == nullptr) return std::nullopt;
  std::string folders(search_path);
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(begin, end - begin) + "/" + name;
    // An empty PATH entry is skipped, not taken as the current directory: in "/bin::/usr/bin" the
    // second round has begin and end both at 5.
    if (end > begin && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return std::nullopt;
}

// Forks twice; between fork and exec only async-signal-safe calls are made.
bool SpawnDetached(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  // execve finds the end of the arguments by this null.
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    if (::fork() == 0) {
      ::close_range(3, ~0U, 0);
      ::execve(argv[0], argv.data(), environ);
    }
    ::_exit(0);
  }
  int status = 0;
  // Reaps the first child, which exits right after its own fork; a signal only repeats the wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace tolvane::platform
