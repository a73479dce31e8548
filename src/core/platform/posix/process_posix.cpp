#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/spawn_posix.h"
#include "platform/process.h"

namespace tolvane::platform {
namespace {

std::string LowerExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool IsExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Windows programs and batch files need wine; without it they cannot start, which is not reported,
// and neither is a program that is not there (nothing is started for it, not even wine).
std::optional<std::vector<std::string>> CommandLineFor(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  const std::string extension = LowerExtension(path);
  if (extension == ".exe" || extension == ".bat" || extension == ".cmd" || extension == ".com") {
    const std::optional<std::string> wine = FindInSearchPath("wine");
    if (!wine) return std::nullopt;
    return std::vector<std::string>{*wine, path};
  }
  if (extension != ".sh" && IsExecutable(path)) return std::vector<std::string>{path};
  return std::vector<std::string>{"/bin/sh", path};
}

}  // namespace

std::string OwnExecutablePath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string FindProgramOnSearchPath(const std::string& name) {
  return FindInSearchPath(name).value_or(std::string());
}

void StartProgram(const std::string& path, const std::string& /*folder*/) {
  if (const auto command = CommandLineFor(path)) SpawnDetached(*command);
}

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  // More processors than the set holds, or no affinity to read: count them all.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tolvane::platform
