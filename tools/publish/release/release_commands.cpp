#include "publish/release/release_commands.h"

#include <cstdio>
#include <optional>

#include "platform/path.h"
#include "publish/release/tree_check.h"
#include "util/file_io.h"

namespace tolvane::publish {
namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "tolvane-publish: %s\n", message.c_str());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "tolvane-publish: %s\n", message.c_str());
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

}  // namespace tolvane::publish
