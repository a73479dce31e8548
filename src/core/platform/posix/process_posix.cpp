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

bool IsWindowsProgram(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".exe" || extension == ".bat" || extension == ".cmd" || extension == ".com";
}

// Windows programs and batch files go through wine, shell scripts through /bin/sh (their execute
// bit is often lost when a game folder is copied), everything else must be a program of its own.
std::vector<std::string> CommandLineFor(const std::string& path) {
  if (IsWindowsProgram(path)) return {FindInSearchPath("wine").value_or("wine"), path};
  if (LowerExtension(path) == ".sh") return {"/bin/sh", path};
  return {path};
}

}  // namespace

std::optional<StartFailure> CheckStartable(const std::string& path) {
  using Cause = StartFailure::Cause;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    return StartFailure{error == ENOENT || error == ENOTDIR ? Cause::kMissing : Cause::kRefused,
                        error};
  }
  if (S_ISDIR(info.st_mode)) return StartFailure{Cause::kFolder, EISDIR};
  if (IsWindowsProgram(path)) {
    if (!FindInSearchPath("wine")) return StartFailure{Cause::kNoWine, 0};
    return std::nullopt;
  }
  const bool script = LowerExtension(path) == ".sh";
  if (::access(path.c_str(), script ? R_OK : X_OK) != 0) {
    const int error = errno;
    return StartFailure{script ? Cause::kRefused : Cause::kNotExecutable, error};
  }
  return std::nullopt;
}

std::string OwnExecutablePath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string FindProgramOnSearchPath(const std::string& name) {
  return FindInSearchPath(name).value_or(std::string());
}

std::optional<StartFailure> StartProgram(const std::string& path, const std::string& /*folder*/) {
  if (auto failure = CheckStartable(path)) return failure;
  if (const int error = SpawnDetached(CommandLineFor(path)); error != 0) {
    return StartFailure{StartFailure::Cause::kRefused, error};
  }
  return std::nullopt;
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
