#pragma once
// Running one program with the administrator's rights, for the one step that needs them (the
// hosts file): the system asks the user through its own prompt, pkexec's agent on Linux and the
// elevation prompt on Windows. Blocks until the program has ended; worker thread.

#include <string>
#include <vector>

namespace tolvane::platform {

struct ElevatedRun {
  enum class Outcome {
    kRan,          // the program ran with the rights; `exit_code` is its own
    kRefused,      // the user dismissed the prompt or was not authorised
    kUnavailable,  // no prompt can be shown here (no pkexec, no display or terminal)
  };
  Outcome outcome = Outcome::kUnavailable;
  int exit_code = 0;
  std::string detail;  // the system's words when the program did not run
};

// `program` is an absolute path; `arguments` are passed as they are, without a shell.
ElevatedRun RunElevated(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tolvane::platform
