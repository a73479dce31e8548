#pragma once
// The command line as the operators' and headless programs read it: `--name VALUE` or
// `--name=VALUE`, flags, operands, `--` before operands that start with "-", `--help`/`-h` and
// `--version`/`-V` anywhere. A call that cannot be read exits 2 with one line that names what it
// could not read and points to the help; a failure of the work exits 1; each line the program
// writes on standard error starts with its name.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::cli {

inline constexpr int kFailed = 1;
inline constexpr int kWrongCall = 2;

// The release this program was built from.
std::string_view Version();

struct OptionSpec {
  std::string_view name;  // with its dashes: "--out"
  bool takes_value = false;
};

struct Arguments {
  std::vector<std::pair<std::string, std::string>> options;  // in their order; "" for a flag
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;

  bool Has(std::string_view name) const;
  // The last value given, as a later option overrides an earlier one.
  std::optional<std::string> Value(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
};

// What could not be read, in the words of the one line that says it; for a program that says it in
// words of its own, what was wrong and with which word of the call.
class WrongCall : public std::runtime_error {
 public:
  enum class Fault { kUnknownOption, kMissingValue, kValueOfAFlag, kOther };
  explicit WrongCall(const std::string& message, Fault fault = Fault::kOther, std::string word = {})
      : std::runtime_error(message), fault_(fault), word_(std::move(word)) {}
  Fault fault() const { return fault_; }
  // The option as it was named ("--jobs"), or the word that is none.
  const std::string& word() const { return word_; }

 private:
  Fault fault_;
  std::string word_;
};

// Throws WrongCall for an option not in `specs`, a value missing or given to a flag.
Arguments Parse(std::span<const std::string> args, std::span<const OptionSpec> specs);

class Program {
 public:
  explicit Program(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  // A call that cannot be read: the line, and where the help is (`command`: the one asked for).
  int WrongCallOf(const std::string& message, std::string_view command = {}) const;
  // A value the program read but cannot use; the message says what it wants instead.
  int Refused(const std::string& message) const;
  // What it could not do; a message of several lines names a fault a line.
  int Failure(const std::string& message) const;
  int PrintHelp(std::string_view text) const;
  int PrintVersion() const;

 private:
  void Say(const std::string& message) const;

  std::string name_;
};

}  // namespace tolvane::cli
