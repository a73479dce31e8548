// The elevation prompt: ShellExecuteEx with the "runas" verb starts the program with the
// administrator's rights once the user agrees.

#include <windows.h>
// The shell header needs the types of windows.h first.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/elevation.h"
#include "platform/file_handle.h"

namespace tolvane::platform {

ElevatedRun RunElevated(const std::string& program, const std::vector<std::string>& arguments) {
  // The arguments are checked host entries and folder names; quoting keeps blanks together.
  std::string parameters;
  for (const std::string& argument : arguments) {
    if (!parameters.empty()) parameters += ' ';
    parameters += '"' + argument + '"';
  }
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  ElevatedRun run;
  if (!::ShellExecuteExA(&info)) {
    const DWORD error = ::GetLastError();
    run.outcome = error == ERROR_CANCELLED ? ElevatedRun::Outcome::kRefused
                                           : ElevatedRun::Outcome::kUnavailable;
    run.detail = ErrorMessage(static_cast<int>(error));
    return run;
  }
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(info.hProcess, &code);
  ::CloseHandle(info.hProcess);
  run.outcome = ElevatedRun::Outcome::kRan;
  run.exit_code = static_cast<int>(code);
  return run;
}

}  // namespace tolvane::platform
