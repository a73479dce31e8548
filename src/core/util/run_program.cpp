/*
 * Splits the folder off a program's path, makes it current and only then starts the program.
 */
#include "util/run_program.h"

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "util/errors.h"

namespace tolvane {

void RunProgram(const std::string& path) {
  const std::string program = platform::WithNativeSeparators(path);
  const std::string folder = program.substr(0, platform::FolderPartLength(program));
  // An empty folder part leaves the current directory as it is.
  if (!folder.empty()) {
    if (const int error = platform::ChangeDirectory(folder); error != 0) throw EInOutError(error);
  }
  platform::StartProgram(program, folder);
}

}  // namespace tolvane
