#pragma once
// Why something failed, as a value: its kind, the file or URL it is about, and the system's own
// code and words. It becomes a Russian sentence in one place, ReasonText, where it is shown or
// logged. Any thread.

#include <cstdint>
#include <string>

#include "platform/http.h"
#include "util/errors.h"

namespace tolvane {

enum class ReasonKind : std::uint8_t {
  kManifestNotFetched,
  kFileNotFetched,
  kPatchNotFetched,
  kNotExtracted,
  kDigestMismatch,
  kFileFailed,
  kHostsNotMapped,
  kSelfNotUpdated,
  kInTheWay,
  kLinkInTheWay,
  kBadSetting,
  kBadLine,
  kUnexpected,
  kAnotherRunInProgress,
  kSignatureNotFetched,
  kSignatureMissing,
  kSignatureUnusable,
  kUnknownSigningKey,
  kSignatureMismatch,
  kManifestExpired,
  kManifestRolledBack,
  kManifestSignedEarlier,
  kManifestOtherChannel,
  kManifestExpiryUnreadable,
  kManifestTooLarge,
  kManifestLineTooLong,
  kManifestSectionTooLong,
  kManifestSectionUnclosed,
  kManifestSectionUnknown,
  kDiskReserveReached,
  kManifestExtractsTooLarge,
  kUpdaterVersionNotFetched,
  kTooLong,
  kManifestTooLong,
  kBadHostsEntry,
  kPatchSignatureNotFetched,
  kPatchSignatureUnusable,
  kPatchSignedByUnknownKey,
  kPatchSignatureMismatch,
  kMoreFailures,
  kServerKeepsRefusing,
};

// What could not be done to a file or folder.
enum class FileAction : std::uint8_t {
  kWrite,
  kReplace,
  kMakeFolderFor,
  kMakeBackupFolder,
  kBackUp,
};
// Why a manifest line is broken.
enum class LineFault : std::uint8_t { kTooFewFields, kSizeNotANumber, kPathOutsideGame };
// Why a hosts entry is refused.
enum class HostsEntryFault : std::uint8_t {
  kNotAddressAndName,
  kNotAnIpAddress,
  kBadServerName,
  kNamesThisMachine,
};
// What came of asking for the rights to write the hosts file.
enum class RightsOutcome : std::uint8_t { kNotAsked, kRefused, kUnavailable, kHelperFailed };

struct Reason {
  ReasonKind kind = ReasonKind::kUnexpected;
  std::string subject = {};  // the file, folder, key, line or entry it is about (Windows-1251)
  std::string url = {};
  int http_status = 0;                      // of the answer it is about
  platform::HttpFailure http_failure = {};  // why a transfer failed
  int system_code = 0;                      // the platform's error code behind it; 0: none known
  std::string system_text = {};             // the system's or a library's own words
  std::string found = {};                   // a value as it was found (a digest, a setting)
  std::string expected = {};                // the value it should have had
  std::string command = {};                 // what a person runs to mend it
  std::int64_t number = 0;                  // a limit, a size, a revision or a time
  std::int64_t other = 0;                   // a second number: the installed revision, an exit code
  FileAction action = FileAction::kWrite;
  LineFault line_fault = LineFault::kTooFewFields;
  HostsEntryFault entry_fault = HostsEntryFault::kNotAddressAndName;
  RightsOutcome rights = RightsOutcome::kNotAsked;
  bool folder_in_the_way = false;  // a folder stands where a file is to be
};

// The sentence a player reads, in Russian (Windows-1251, as the notifications carry it).
std::string ReasonText(const Reason& reason);

// An error that ends the run, carrying its reason; its text is the reason's sentence.
class ERunFailure : public Exception {
 public:
  explicit ERunFailure(Reason why) : Exception(ReasonText(why)), reason(std::move(why)) {}
  const Reason reason;
};

}  // namespace tolvane
