/*
 * Puts a finished temporary file under its served name, together with its signature.
 * WriteSignedList writes the temporary itself and hands it to PutSignedInPlace, which signs it,
 * renames the signature and then the file, or drops an old signature when there is no key.
 */
#include "publish/signing/signed_file.h"

#include <system_error>

#include "delta_formats/chunk_index.h"
#include "platform/path.h"
#include "publish/signing/tree_signature.h"
#include "util/file_io.h"

namespace tolvane::publish {
namespace fs = std::filesystem;

bool PutSignedInPlace(const PublishOptions& options, const fs::path& temporary,
                      const std::string& served, const fs::path& target) {
  const fs::path signature = fs::path(target) += ".minisig";
  const fs::path temporary_signature = fs::path(signature) += ".tmp";
  bool removed = false;
  try {
    if (options.signing_key) {
      SignTreeFile(options, temporary, served, temporary_signature);
      fs::rename(temporary_signature, signature);
    } else {
      // remove gives false when there was no such file, so the result tells whether an old
      // signature really went.
      removed = fs::remove(signature);
    }
    fs::rename(temporary, target);
    return removed;
  } catch (...) {
    // Removal errors are dropped so that the caller gets the first exception, not one from the
    // cleanup.
    std::error_code ignored;
    fs::remove(temporary_signature, ignored);
    fs::remove(temporary, ignored);
    throw;
  }
}

std::uint64_t WriteSignedList(const PublishOptions& options, const fs::path& folder,
                              const std::string& name, const std::string& text) {
  const fs::path target = folder / name;
  const fs::path temporary = fs::path(target) += ".tmp";
  if (!WriteWholeFile(platform::ToPlatformName(temporary), text)) {
    throw PublishError("cannot write " + platform::ToPlatformName(temporary));
  }
  PutSignedInPlace(options, temporary, chunking::kChunkFolder + name, target);
  return text.size();
}

}  // namespace tolvane::publish
