#include "sync/exit_codes.h"

namespace tolvane::sync {
namespace {

// What a failure says of the run when it ended the run early. Every kind is named, with no
// default, so that a kind added without its status does not compile.
ExitCode StopCode(ReasonKind kind) {
  switch (kind) {
    case ReasonKind::kManifestNotFetched:
    case ReasonKind::kManifestTooLong:
    case ReasonKind::kNotExtracted:  // only the manifest's ends a run
    case ReasonKind::kBadSetting:
    case ReasonKind::kBadLine:
    case ReasonKind::kManifestTooLarge:
    case ReasonKind::kManifestExtractsTooLarge:
    case ReasonKind::kManifestLineTooLong:
    case ReasonKind::kManifestSectionTooLong:
    case ReasonKind::kManifestSectionUnclosed:
    case ReasonKind::kManifestSectionUnknown:
    case ReasonKind::kSignatureNotFetched:
    case ReasonKind::kSignatureMissing:
    case ReasonKind::kSignatureUnusable:
    case ReasonKind::kUnknownSigningKey:
    case ReasonKind::kSignatureMismatch:
    case ReasonKind::kManifestExpired:
    case ReasonKind::kManifestExpiryUnreadable:
    case ReasonKind::kManifestRolledBack:
    case ReasonKind::kManifestSignedEarlier:
    case ReasonKind::kManifestOtherChannel:
    case ReasonKind::kBadHostsEntry:  // a hosts section that is not usable refuses the manifest
      return kExitNoManifest;
    case ReasonKind::kAnotherRunInProgress:
      return kExitLockHeld;
    case ReasonKind::kStopped:
      return kExitInterrupted;
    case ReasonKind::kFileNotFetched:
    case ReasonKind::kFullClientNotFetched:
    case ReasonKind::kUpdaterVersionNotFetched:
    case ReasonKind::kDigestMismatch:
    case ReasonKind::kTooLong:
    case ReasonKind::kServerKeepsRefusing:
    case ReasonKind::kFileFailed:
    case ReasonKind::kInTheWay:
    case ReasonKind::kLinkInTheWay:
    case ReasonKind::kDiskReserveReached:
    case ReasonKind::kFullClientSignatureNotFetched:
    case ReasonKind::kFullClientSignatureUnusable:
    case ReasonKind::kFullClientSignedByUnknownKey:
    case ReasonKind::kFullClientSignatureMismatch:
    case ReasonKind::kHostsNotMapped:
    case ReasonKind::kSelfNotUpdated:
    case ReasonKind::kUnexpected:
    case ReasonKind::kMoreFailures:
    case ReasonKind::kCount:
      return kExitFailed;
  }
  return kExitFailed;
}

}  // namespace

ExitCode ExitCodeOf(const RunSummary& summary) {
  if (summary.stopped_by) return StopCode(*summary.stopped_by);
  return summary.outcome == RunSummary::Outcome::kFailed ? kExitFilesFailed : kExitDone;
}

}  // namespace tolvane::sync
