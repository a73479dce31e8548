/*
 * Writes fresh .minisig files over a checked tree, first for the chunk and patch lists, then for
 * the manifest. SignTreeAgain settles the channel before the first signature is replaced and
 * passes one PublishOptions through SignInPlace, which sets its revision file by file. An
 * exception midway leaves the signatures already renamed in place.
 */
#include "publish/release/sign_again.h"

#include <system_error>

#include "delta_formats/chunk_index.h"
#include "platform/path.h"
#include "publish/release/chunk_folder_check.h"
#include "publish/release/tree_check.h"
#include "publish/signing/tree_signature.h"
#include "publish/tree/publisher.h"
#include "trust/trusted_comment.h"
#include "util/file_io.h"

namespace tolvane::publish {
namespace fs = std::filesystem;
namespace {

constexpr const char* kManifest = "files.lst.bz2";

// The channel the manifest's present signature names; live when it has none that reads.
std::string SignedChannel(const fs::path& tree) {
  // A missing signature, one that does not parse and one without a channel in its trusted comment
  // all end at live.
  std::string text;
  if (!ReadWholeFile(platform::ToPlatformName(tree / (std::string(kManifest) + ".minisig")),
                     text)) {
    return std::string(minisign::kLiveChannel);
  }
  const auto signature = minisign::ParseSignature(text);
  const auto channel =
      signature ? minisign::ReadTrustedComment(signature->trusted_comment).channel : std::nullopt;
  return channel ? *channel : std::string(minisign::kLiveChannel);
}

// Signs `file` (`served` in the tree) as of `revision`: the signature written beside its name and
// renamed over the old one.
void SignInPlace(PublishOptions& options, std::int32_t revision, const fs::path& file,
                 const std::string& served) {
  options.revision = revision;
  const fs::path signature = fs::path(file) += ".minisig";
  // 3.lst is signed into 3.lst.minisig.tmp, then renamed to 3.lst.minisig; PushSteps excludes
  // *.tmp, so an unfinished one is not sent.
  const fs::path temporary = fs::path(signature) += ".tmp";
  try {
    SignTreeFile(options, file, served, temporary);
    fs::rename(temporary, signature);
  } catch (const std::exception& e) {
    std::error_code ignored;
    // The overload with an error code does not throw, so the first failure is the one reported.
    fs::remove(temporary, ignored);
    throw PublishError(served + ".minisig: cannot be written: " + e.what());
  }
}

}  // namespace

SignAgainReport SignTreeAgain(const SignAgainOptions& options) {
  // The keys are left empty, since signatures that expired or came from an earlier key must not
  // stop the tree from being signed anew.
  const TreeCheckReport check = CheckTree(options.tree, {.keys = {}, .threads = options.threads});
  if (!check.faults.empty()) {
    std::string faults = "the tree does not hold, so it is not signed:";
    for (const std::string& fault : check.faults) faults += "\n" + fault;
    throw PublishError(faults);
  }
  SignAgainReport report{
      .revision = check.revision,
      .channel = options.channel.empty() ? SignedChannel(options.tree) : options.channel,
      .signed_files = {}};
  PublishOptions signing{.signing_key = options.key,
                         .expires_after_days = options.expires_after_days,
                         .channel = report.channel};
  const fs::path chunks = options.tree / "chunks";
  for (const std::string_view ending : {".lst", ".patches"}) {
    for (const auto& [revision, name] : RevisionListNames(chunks, ending)) {
      const std::string served = std::string(chunking::kChunkFolder) + name;
      SignInPlace(signing, revision, chunks / name, served);
      report.signed_files.push_back(served);
    }
  }
  SignInPlace(signing, check.revision, options.tree / kManifest, kManifest);
  report.signed_files.push_back(kManifest);
  return report;
}

}  // namespace tolvane::publish
