#pragma once
// A script that the platform's RunProgram starts by its name alone (a shell script here, a batch
// file on Windows): it writes the folder it runs in into a mark file, which appears whole.

#include <filesystem>
#include <string>

namespace tolvane::testing {

struct StandInScript {
  std::string name;     // the stem with the platform's script extension
  std::string content;  // what the file holds
};

StandInScript FolderMarkScript(const std::string& stem, const std::string& mark);

// The folder a mark file names, without the line end the platform's shell wrote after it.
std::string MarkedFolder(std::string text);

// Waits (at most five seconds) for a started program to leave `path` behind.
bool WaitForFile(const std::filesystem::path& path);

}  // namespace tolvane::testing
