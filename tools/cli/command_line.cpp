#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace tolvane::cli {
namespace {

const OptionSpec* Find(std::span<const OptionSpec> specs, std::string_view name) {
  const auto found = std::find_if(specs.begin(), specs.end(),
                                  [name](const OptionSpec& spec) { return spec.name == name; });
  return found == specs.end() ? nullptr : &*found;
}

bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

std::string_view Version() { return TOLVANE_VERSION; }

bool Arguments::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [name](const auto& option) { return option.first == name; });
}

std::optional<std::string> Arguments::Value(std::string_view name) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string> Arguments::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [option, value] : options) {
    if (option == name) values.push_back(value);
  }
  return values;
}

Arguments Parse(std::span<const std::string> args, std::span<const OptionSpec> specs) {
  Arguments parsed;
  bool operands_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (operands_only || !IsOption(arg)) {
      parsed.operands.push_back(arg);
    } else if (arg == "--") {
      operands_only = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--version" || arg == "-V") {
      parsed.version = true;
    } else {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      const OptionSpec* spec = Find(specs, name);
      if (spec == nullptr) {
        throw WrongCall("unknown option " + name, WrongCall::Fault::kUnknownOption, name);
      }
      if (!spec->takes_value) {
        if (equals != std::string::npos) {
          throw WrongCall(name + " takes no value", WrongCall::Fault::kValueOfAFlag, name);
        }
        parsed.options.emplace_back(name, "");
      } else if (equals != std::string::npos) {
        parsed.options.emplace_back(name, arg.substr(equals + 1));
      } else if (i + 1 < args.size()) {
        // The next word is the value even when it starts with "-": --rev -1 is a revision.
        parsed.options.emplace_back(name, args[++i]);
      } else {
        throw WrongCall(name + " needs a value", WrongCall::Fault::kMissingValue, name);
      }
    }
  }
  return parsed;
}

void Program::Say(const std::string& message) const {
  std::istringstream lines(message);
  for (std::string line; std::getline(lines, line);) {
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), line.c_str());
  }
}

int Program::WrongCallOf(const std::string& message, std::string_view command) const {
  const std::string help = command.empty() ? name_ : name_ + " " + std::string(command);
  Say(message + " (see " + help + " --help)");
  return kWrongCall;
}

int Program::Refused(const std::string& message) const {
  Say(message);
  return kWrongCall;
}

int Program::Failure(const std::string& message) const {
  Say(message);
  return kFailed;
}

int Program::PrintHelp(std::string_view text) const {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Program::PrintVersion() const {
  std::printf("%s %s\n", name_.c_str(), TOLVANE_VERSION);
  return 0;
}

}  // namespace tolvane::cli
