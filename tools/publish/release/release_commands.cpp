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

int Usage(const std::string& message) {
  std::fprintf(stderr, "tolvane-publish: %s\n", message.c_str());
  return 2;
}

// A message of several lines names a fault a line.
int Failure(const std::string& message) {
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
  if (const auto key = minisign::ParsePublicKey(text, &why)) {
    return std::vector<minisign::PublicKey>{*key};
  }
  auto keys = minisign::ParsePublicKeyList(text, &why);
  if (!keys) why = file + ": not a minisign public key: " + why;
  return keys;
}

std::string Summary(const TreeCheckReport& report, bool signatures_checked) {
  std::string text = "revision " + std::to_string(report.revision) + ": " +
                     std::to_string(report.files) + " files, " + std::to_string(report.lists) +
                     " lists, " + std::to_string(report.indexes) + " indexes, " +
                     std::to_string(report.patches) + " patches";
  return text + (signatures_checked ? ", " + std::to_string(report.signatures) + " signatures hold"
                                    : "; signatures not checked (--public-key checks them)");
}

}  // namespace

int VerifyCommand(const std::vector<std::string>& args) {
  std::optional<std::string> tree;
  TreeCheckOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--public-key") {
      if (i + 1 >= args.size()) return Usage("--public-key needs a file");
      std::string why;
      options.keys = ReadKeys(args[++i], why);
      if (!options.keys) return Usage(why);
    } else if (args[i].starts_with("-") || tree) {
      return Usage("verify: unexpected " + args[i] + " (see --help)");
    } else {
      tree = args[i];
    }
  }
  if (!tree) return Usage("verify needs the tree's folder (see --help)");
  const TreeCheckReport report = CheckTree(platform::FromPlatformName(*tree), options);
  for (const std::string& fault : report.faults) Failure(*tree + ": " + fault);
  if (!report.faults.empty()) {
    return Failure(std::to_string(report.faults.size()) + " fault" +
                   (report.faults.size() == 1 ? "" : "s") + " in " + *tree);
  }
  std::printf("%s holds: %s\n", tree->c_str(), Summary(report, options.keys.has_value()).c_str());
  return 0;
}

int PushCommand(const std::vector<std::string>& args) {
  std::vector<std::string> places;
  bool dry_run = false;
  for (const std::string& arg : args) {
    if (arg == "--dry-run") {
      dry_run = true;
    } else if (arg.starts_with("-")) {
      return Usage("push: unknown option " + arg + " (see --help)");
    } else {
      places.push_back(arg);
    }
  }
  if (places.size() != 2)
    return Usage("push needs the tree's folder and a destination (see --help)");
  const auto show = [](const PushStep& step) {
    std::string line = "push: " + step.what + ":";
    for (const std::string& word : step.command) line += " " + word;
    std::printf("%s\n", line.c_str());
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

int SignCommand(const std::vector<std::string>& args,
                const std::function<std::string(const std::string& password_file)>& password) {
  std::optional<std::string> tree;
  std::string key_file;
  std::string password_file;
  SignAgainOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (!flag.starts_with("-")) {
      if (tree) return Usage("sign: unexpected " + flag + " (see --help)");
      tree = flag;
      continue;
    }
    if (i + 1 >= args.size()) return Usage("missing value after " + flag);
    const std::string& value = args[++i];
    if (flag == "--key") {
      key_file = value;
    } else if (flag == "--password-file") {
      password_file = value;
    } else if (flag == "--expires") {
      const auto days = ParseInteger(value);
      if (!days || *days <= 0) return Usage("--expires: '" + value + "' is not a number of days");
      options.expires_after_days = *days;
    } else if (flag == "--channel") {
      if (!minisign::IsChannelName(value)) {
        return Usage("--channel: 1 to 64 letters, digits, '.', '_' or '-', not " + value);
      }
      options.channel = value;
    } else {
      return Usage("sign: unknown option " + flag + " (see --help)");
    }
  }
  if (!tree || key_file.empty())
    return Usage("sign needs the tree's folder and --key (see --help)");
  try {
    options.tree = platform::FromPlatformName(*tree);
    options.key = LoadSecretKey(platform::FromPlatformName(key_file),
                                [&] { return password(password_file); });
    const SignAgainReport report = SignTreeAgain(options);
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
