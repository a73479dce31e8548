/*
 * Writes a list to a temporary file, signs that file when there is a key, then renames the
 * signature and last the list. Any exception after the first write removes both temporaries and
 * goes on to the caller.
 */
#include "publish/signed_list.h"

#include <system_error>

#include "codec/chunk_index.h"
#include "platform/path.h"
#include "publish/tree_signature.h"
#include "util/file_io.h"

namespace tolvane::publish {
namespace fs = std::filesystem;

std::uint64_t WriteSignedList(const PublishOptions& options, const fs::path& folder,
                              const std::string& name, const std::string& text) {
  const fs::path target = folder / name;
  const fs::path temporary = fs::path(target) += ".tmp";
  const fs::path signature = fs::path(target) += ".minisig";
  const fs::path temporary_signature = fs::path(signature) += ".tmp";
  if (!WriteWholeFile(platform::ToPlatformName(temporary), text)) {
    throw PublishError("cannot write " + platform::ToPlatformName(temporary));
  }
  try {
    if (options.signing_key) {
      // The signature covers the temporary's bytes but names the list by its final place in the
      // tree.
      SignTreeFile(options, temporary, chunking::kChunkFolder + name, temporary_signature);
      fs::rename(temporary_signature, signature);
    }
    fs::rename(temporary, target);
  } catch (...) {
    // The error_code overloads do not report failure by throwing, which would replace the
    // exception being passed on.
    std::error_code ignored;
    fs::remove(temporary_signature, ignored);
    fs::remove(temporary, ignored);
    throw;
  }
  return text.size();
}

}  // namespace tolvane::publish
