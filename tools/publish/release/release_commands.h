#pragma once
// The release commands of the command line, on a tree already built: each takes the words after
// its name and returns the program's exit code (0 done, 1 a fault or failure, 2 a command line
// that does not read), printing what it did and every fault with the program's name. Main thread.

#include <functional>
#include <string>
#include <vector>

namespace tolvane::publish {

int VerifyCommand(const std::vector<std::string>& args);

int PushCommand(const std::vector<std::string>& args);

// `password` gives the secret key's password from its --password-file (empty: asked for).
int SignCommand(const std::vector<std::string>& args,
                const std::function<std::string(const std::string& password_file)>& password);

}  // namespace tolvane::publish
