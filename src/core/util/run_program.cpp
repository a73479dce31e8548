#include "util/run_program.h"

#include "platform/files.h"
#include "platform/path.h"
#include "util/errors.h"

namespace tolvane {

std::optional<platform::StartFailure> RunProgram(const std::string& path) {
  const std::string program = platform::WithNativeSeparators(path);
  const std::string folder = program.substr(0, platform::FolderPartLength(program));
  const std::string before = platform::CurrentDirectory();
  if (!folder.empty()) {
    if (const int error = platform::ChangeDirectory(folder); error != 0) throw EInOutError(error);
  }
  auto failure = platform::StartProgram(program, folder);
  // Back where it was (a folder it was in a moment ago): the launcher goes on reading its own
  // folder's files by their relative names.
  if (failure && !folder.empty()) platform::ChangeDirectory(before);
  return failure;
}

}  // namespace tolvane
