#include "platform/posix/spawn_posix.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace tolvane::platform {
namespace {

// Both ends of a pipe, closed when it goes.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (::pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  ~Pipe() {
    for (const int end : ends) {
      if (end >= 0) ::close(end);
    }
  }
  void CloseWriteEnd() {
    ::close(ends[1]);
    ends[1] = -1;
  }
};

// In the grandchild, between fork and exec: only async-signal-safe calls. Every descriptor but
// the standard ones and the report pipe is closed; the pipe closes itself on a successful exec.
void Report(int report, int error) {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void ExecOrReport(char* const* argv, int report) {
  if (report > 3) ::close_range(3, static_cast<unsigned>(report) - 1, 0);
  ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  ::execve(argv[0], argv, environ);
  Report(report, errno);
  ::_exit(127);
}

}  // namespace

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

// Forks twice; the grandchild reports a failed exec through a pipe that a successful one closes.
int SpawnDetached(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  Pipe report;
  if (report.ends[0] < 0) return errno;
  const pid_t child = ::fork();
  if (child < 0) return errno;
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) ExecOrReport(argv.data(), report.ends[1]);
    if (grandchild < 0) Report(report.ends[1], errno);
    ::_exit(0);
  }
  report.CloseWriteEnd();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(report.ends[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace tolvane::platform
