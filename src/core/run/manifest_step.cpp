#include "run/manifest_step.h"

#include "bzip2/bzip2_stream.h"
#include "bzip2/extraction.h"
#include "platform/files.h"
#include "run/run_downloads.h"
#include "run/signature_step.h"
#include "texts/failure_reasons.h"
#include "texts/status_texts.h"
#include "util/stream.h"

namespace tolvane {
namespace {

// The compressed manifest of a real client is a few MiB; a download far past that is no manifest.
constexpr std::int64_t kMaxManifestDownload = 64 << 20;
// Nor does one expand past this: a client of a million files lists them in well under 100 MiB.
constexpr std::int64_t kMaxManifestExtracted = 256 << 20;

}  // namespace

bool FetchManifest(RunContext& run, const std::string& manifest_path) {
  const std::string manifest_url = run.options.updates_url + "files.lst.bz2";
  FetchOutcome fetched;
  try {
    fetched = FetchToFile(run, manifest_url, manifest_path + ".bz2", kMaxManifestDownload);
  } catch (const EStreamError& error) {
    throw ERunFailure(reasons::StreamFailed(FileAction::kWrite, "files.lst.bz2",
                                            error.SystemError(), error.what()));
  }
  if (!fetched.stored) {
    run.state.status_text = texts::kUpdateFailed;
    platform::RemoveFile(manifest_path);
    run.ReportStop(fetched.too_long ? reasons::ManifestTooLong(manifest_url, kMaxManifestDownload)
                   : fetched.below_disk_floor
                       ? reasons::DiskReserveReached("files.lst.bz2", run.disk.Floor())
                       : reasons::ManifestNotFetched(manifest_url, fetched.failure));
    return false;
  }
  run.ShowStatus(std::string());
  // The signature comes from the server whose manifest it is to check.
  if (!run.options.trusted_keys.empty()) {
    VerifyManifest(run, fetched.url, manifest_path + ".bz2", manifest_path);
  }
  try {
    ExtractBz2File(run, manifest_path + ".bz2", manifest_path, kMaxManifestExtracted);
  } catch (const EExtractionLimit& limit) {
    run.ShowStatus(texts::kUpdateFailed);
    platform::RemoveFile(manifest_path);
    run.ReportStop(limit.kind == EExtractionLimit::Kind::kTooLarge
                       ? reasons::ManifestExtractsTooLarge(limit.limit)
                       : reasons::DiskReserveReached("files.lst", limit.limit));
  } catch (const std::exception& error) {
    run.ShowStatus(texts::kUpdateFailed);
    platform::RemoveFile(manifest_path);
    run.ReportStop(reasons::NotExtracted("files.lst.bz2", manifest_url, fetched.status,
                                         DecodeErrorText(error)));
  }
  return platform::FileExists(manifest_path);
}

}  // namespace tolvane
