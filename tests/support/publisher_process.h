#pragma once
// tolvane-publish run as an operator runs it, from the tests that build with TOLVANE_PUBLISH_PATH.
// POSIX.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "util/misc.h"

namespace tolvane::testing {

// Runs the publisher's command line after the shell's `limits` (ulimit...), nothing on its standard
// input; its exit code, with what it wrote to either stream in `said` (by way of `folder`).
inline int RunPublisher(const std::vector<std::string>& args, std::string& said,
                        const std::filesystem::path& folder, const std::string& limits = "") {
  std::string command = limits + TOLVANE_PUBLISH_PATH;
  for (const std::string& arg : args) command += " '" + ReplaceAll(arg, "'", "'\\''") + "'";
  command += " >'" + (folder / "said").string() + "' 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  std::ifstream in(folder / "said", std::ios::binary);
  said.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(folder / "said");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tolvane::testing
