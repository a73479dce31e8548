/*
 * Runs the verify, push and sign commands and turns their outcome into printed lines and an exit
 * code. Each command first settles its words through Operands and Usage, which throw past it to
 * the caller, then does its work through CheckTree, PushTree or SignTreeAgain. Faults found in
 * that work go through Failure, which prints to stderr and gives the 1 to return, while the
 * summary of a success goes to stdout.
 */
#include "publish/release/release_commands.h"

#include <cstdio>
#include <optional>

#include "platform/path.h"
#include "publish/release/push.h"
#include "publish/release/sign_again.h"
#include "publish/release/tree_check.h"
#include "publish/signing/signing.h"
#include "trust/trusted_comment.h"
#include "util/file_io.h"
#include "util/integer.h"

namespace tolvane::publish {
namespace {

// A command line that does not read: main says so, with where the command's help is.
[[noreturn]] void Usage(const std::string& message) { throw cli::WrongCall(message); }

// The one folder (or two places) a command works on.
const std::vector<std::string>& Operands(const cli::Arguments& args, std::size_t count,
                                         const std::string& what) {
  // Usage does not return, so past this line the count is exact and callers may take front() or
  // [1] unchecked. The reference points into `args`.
  if (args.operands.size() != count) Usage(what);
  return args.operands;
}

// A message of several lines names a fault a line.
int Failure(const std::string& message) {
  // For the two lines "ab" and "cd", `end` is 2, the loop prints ab and moves `begin` to 3, and
  // the call after it prints cd; a message of one line skips the loop.
  std::size_t begin = 0;
  for (std::size_t end; (end = message.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::fprintf(stderr, "tolvane-publish: %s\n", message.substr(begin, end - begin).c_str());
  }
  std::fprintf(stderr, "tolvane-publish: %s\n", message.substr(begin).c_str());
  return 1;
}

// The keys a --public-key file names: a minisign .pub file, or its key line, or several lines.
std::optional<std::vector<minisign::PublicKey>> ReadKeys(const std::string& file,
                                                         std::string& why) {
  std::string text;
  if (!ReadWholeFile(file, text)) {
    why = "cannot read the public key file " + file;
    return std::nullopt;
  }
  // A text that reads as one key gives a list of one; several lines are tried only when that
  // fails.
  if (const auto key = minisign::ParsePublicKey(text, &why)) {
    return std::vector<minisign::PublicKey>{*key};
  }
  auto keys = minisign::ParsePublicKeyList(text, &why);
  if (!keys) why = file + ": not a minisign public key: " + why;
  return keys;
}

// "1 file", "2 files".
std::string Count(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// With keys given, the number of signatures that hold is told; without them the text says they
// were not checked, since a bare zero would read as a result.
std::string Summary(const TreeCheckReport& report, bool signatures_checked) {
  std::string text =
      "revision " + std::to_string(report.revision) + ": " + Count(report.files, "file", "files") +
      ", " + Count(report.lists, "list", "lists") + ", " +
      Count(report.indexes, "index", "indexes") + ", " + Count(report.patches, "patch", "patches");
  return text + (signatures_checked
                     ? ", " + Count(report.signatures, "signature holds", "signatures hold")
                     : "; signatures not checked (--public-key checks them)");
}

}  // namespace

int VerifyCommand(const cli::Arguments& args) {
  const std::optional<std::string> tree =
      Operands(args, 1, "verify needs the tree's folder, and only it").front();
  TreeCheckOptions options;
  // Without the option `keys` stays empty and the manifest's signature is not checked; a key file
  // that does not read ends the command before the tree is looked at.
  if (const auto keys = args.Value("--public-key")) {
    std::string why;
    options.keys = ReadKeys(*keys, why);
    if (!options.keys) return Failure(why);
  }
  const TreeCheckReport report = CheckTree(platform::FromPlatformName(*tree), options);
  // Warnings are printed but leave the exit code at 0.
  for (const std::string& warning : report.warnings) {
    std::fprintf(stderr, "tolvane-publish: warning: %s: %s\n", tree->c_str(), warning.c_str());
  }
  // Failure's 1 is dropped here so that every fault is printed; the count after them gives the
  // exit code.
  for (const std::string& fault : report.faults) Failure(*tree + ": " + fault);
  if (!report.faults.empty()) {
    return Failure(std::to_string(report.faults.size()) + " fault" +
                   (report.faults.size() == 1 ? "" : "s") + " in " + *tree);
  }
  std::printf("%s holds: %s\n", tree->c_str(), Summary(report, options.keys.has_value()).c_str());
  return 0;
}

int PushCommand(const cli::Arguments& args) {
  const std::vector<std::string>& places =
      Operands(args, 2, "push needs the tree's folder and a destination");
  const bool dry_run = args.Has("--dry-run");
  const auto show = [](const PushStep& step) {
    std::string line = "push: " + step.what + ":";
    for (const std::string& word : step.command) line += " " + word;
    std::printf("%s\n", line.c_str());
    // The tool writes to the same stdout; without the flush its output could come ahead of this
    // line when stdout is buffered.
    std::fflush(stdout);
  };
  try {
    PushTree(platform::FromPlatformName(places[0]), PushTargetOf(places[1]), dry_run, show);
    std::printf(dry_run ? "dry run: nothing was changed at %s\n" : "pushed to %s\n",
                places[1].c_str());
    return 0;
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}

int SignCommand(const cli::Arguments& args,
                const std::function<std::string(const std::string& password_file)>& password) {
  // The words are judged outside the try below, so a wrong call is not turned into a failure with
  // exit code 1.
  const std::optional<std::string> tree =
      Operands(args, 1, "sign needs the tree's folder, and only it").front();
  const std::optional<std::string> key_file = args.Value("--key");
  if (!key_file) Usage("sign needs --key");
  const std::string password_file = args.Value("--password-file").value_or("");
  SignAgainOptions options;
  if (const auto value = args.Value("--expires")) {
    const auto days = ParseInteger(*value);
    // 0 is refused although it means no expiry in SignAgainOptions; leaving the option out says
    // that.
    if (!days || *days <= 0) Usage("--expires: '" + *value + "' is not a number of days");
    options.expires_after_days = *days;
  }
  if (const auto value = args.Value("--channel")) {
    if (!minisign::IsChannelName(*value)) {
      Usage("--channel: 1 to 64 letters, digits, '.', '_' or '-', not " + *value);
    }
    options.channel = *value;
  }
  try {
    options.tree = platform::FromPlatformName(*tree);
    options.key = LoadSecretKey(platform::FromPlatformName(*key_file),
                                [&] { return password(password_file); });
    const SignAgainReport report = SignTreeAgain(options);
    // The expiry's text is a temporary that lives until printf returns, so its c_str() holds for
    // the call.
    std::printf(
        "signed revision %d again for the channel %s: %zu files%s\n", report.revision,
        report.channel.c_str(), report.signed_files.size(),
        options.expires_after_days
            ? (", stale after " + std::to_string(options.expires_after_days) + " days").c_str()
            : "");
    return 0;
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}

}  // namespace tolvane::publish
