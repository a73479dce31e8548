#pragma once
// The release commands of the command line, on a tree already built: each takes what was read of
// its words and returns the program's exit code (0 done, 1 a fault or failure), printing what it
// did and every fault with the program's name; a command line it cannot use throws
// cli::WrongCall. Main thread.

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace tolvane::publish {

// Its options: kVerifyOptions.
int VerifyCommand(const cli::Arguments& args);
inline constexpr cli::OptionSpec kVerifyOptions[] = {{"--public-key", true}};

int PushCommand(const cli::Arguments& args);
inline constexpr cli::OptionSpec kPushOptions[] = {{"--dry-run", false}};

// `password` gives the secret key's password from its --password-file (empty: asked for).
int SignCommand(const cli::Arguments& args,
                const std::function<std::string(const std::string& password_file)>& password);
inline constexpr cli::OptionSpec kSignOptions[] = {
    {"--key", true}, {"--password-file", true}, {"--expires", true}, {"--channel", true}};

}  // namespace tolvane::publish
