/*
 * Builds a script for the platform's shell and reads what it leaves behind. The script writes a
 * ".part" file and then renames it, so a mark that WaitForFile has seen is complete and can go to
 * MarkedFolder.
 */
#include "support/stand_in_script.h"

#include <chrono>
#include <thread>

namespace tolvane::testing {

#ifdef _WIN32
StandInScript FolderMarkScript(const std::string& stem, const std::string& mark) {
  return {stem + ".bat",
          "@cd > " + mark + ".part\r\n@move " + mark + ".part " + mark + " > nul\r\n"};
}
#else
StandInScript FolderMarkScript(const std::string& stem, const std::string& mark) {
  return {stem + ".sh", "pwd > " + mark + ".part && mv " + mark + ".part " + mark + "\n"};
}
#endif

std::string MarkedFolder(std::string text) {
  // "/tmp/a\r\n" becomes "/tmp/a"; a text of line ends alone becomes empty.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

bool WaitForFile(const std::filesystem::path& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(path);
}

}  // namespace tolvane::testing
