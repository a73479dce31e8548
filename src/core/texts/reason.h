#pragma once
// Why something failed, as a value: its kind, the file or URL it is about, and the system's own
// code and words. It becomes a Russian sentence in one place, ReasonText, where it is shown or
// logged. Any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/http.h"
#include "util/errors.h"

namespace tolvane {

// Grouped by what failed. Each kind has its sentence in ReasonText, whose one switch names every
// kind with no default, so a kind added without a sentence does not compile.
enum class ReasonKind : std::uint8_t {
  // The server: a download that failed or brought what it may not.
  kManifestNotFetched,
  kFileNotFetched,
  kFullClientNotFetched,
  kUpdaterVersionNotFetched,
  kNotExtracted,
  kDigestMismatch,
  kTooLong,
  kManifestTooLong,
  kServerKeepsRefusing,
  // The game folder's files and folders.
  kFileFailed,
  kInTheWay,
  kLinkInTheWay,
  kAnotherRunInProgress,
  // The disk's reserve of free space.
  kDiskReserveReached,
  // The manifest's content.
  kBadSetting,
  kBadLine,
  kManifestTooLarge,
  kManifestExtractsTooLarge,
  kManifestLineTooLong,
  kManifestSectionTooLong,
  kManifestSectionUnclosed,
  kManifestSectionUnknown,
  // Trust in the manifest: its signature and what the signature says.
  kSignatureNotFetched,
  kSignatureMissing,
  kSignatureUnusable,
  kUnknownSigningKey,
  kSignatureMismatch,
  kManifestExpired,
  kManifestExpiryUnreadable,
  kManifestRolledBack,
  kManifestSignedEarlier,
  kManifestOtherChannel,
  // Trust in the full client archive: its signature.
  kFullClientSignatureNotFetched,
  kFullClientSignatureUnusable,
  kFullClientSignedByUnknownKey,
  kFullClientSignatureMismatch,
  // The hosts file.
  kHostsNotMapped,
  kBadHostsEntry,
  // The launcher itself.
  kSelfNotUpdated,
  // The run as a whole.
  kStopped,
  kUnexpected,
  kMoreFailures,

  kCount,  // no kind: how many there are, for the tests that go through them all; stays last
};

// What could not be done to a file or folder.
enum class FileAction : std::uint8_t {
  kWrite,
  kReplace,
  kMakeFolderFor,
  kMakeBackupFolder,
  kBackUp,
  kRead,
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

// What a kind carries has a field of its own, named for it; the kinds that do not carry a field
// leave it at its default (the constructors in failure_reasons.h say which kind carries what).
struct Reason {
  ReasonKind kind = ReasonKind::kUnexpected;

  // What it is about: the file, folder, setting's key, manifest line or section, signing key's id
  // or hosts entry (Windows-1251), and the URL.
  std::string subject = {};
  std::string url = {};
  // The server's answer, and why a transfer failed.
  int http_status = 0;
  platform::HttpFailure http_failure = {};
  // The platform's error code behind it (0: none known), and the system's or a library's words.
  int system_code = 0;
  std::string system_text = {};

  // The game folder's files: what could not be done, and what stood in the way.
  FileAction action = FileAction::kWrite;
  bool folder_in_the_way = false;  // else a file stands where a folder is needed
  std::string link = {};           // a link where a folder of the game folder is to be

  // A download against the manifest: its MD5 and the one the manifest lists.
  std::string actual_md5 = {};
  std::string expected_md5 = {};
  // The manifest's content.
  std::string setting_value = {};  // as the manifest has it; empty: none
  LineFault line_fault = LineFault::kTooFewFields;
  HostsEntryFault entry_fault = HostsEntryFault::kNotAddressAndName;

  // The hosts file: what came of asking for the rights, and what a person runs instead.
  RightsOutcome rights = RightsOutcome::kNotAsked;
  std::string elevation_words = {};  // why the rights were not given, in the system's words
  int helper_exit_code = 0;          // of the hosts helper that ran with the rights
  std::string command = {};          // empty: no program that maps them is there
  std::vector<std::string> hosts_lines = {};  // what it would add, for a person to add by hand

  // The manifest's signature: the revisions and the Unix times of the manifest the server sent
  // and of the copy this folder accepted last, its expiry, and the channels.
  std::int32_t revision = 0;
  std::int32_t accepted_revision = 0;
  std::int64_t signed_at = 0;
  std::int64_t accepted_signed_at = 0;
  std::int64_t expires_at = 0;
  std::string trusted_comment = {};  // where the expiry does not read
  std::string channel = {};          // the manifest was signed for; empty: none
  std::string our_channel = {};      // the launcher's

  // Bounds: the size of what came, what it may not exceed (bytes, or a section's lines), and the
  // bytes the disk keeps free.
  std::int64_t size = 0;
  std::int64_t limit = 0;
  std::uint64_t disk_reserve = 0;

  // Failures told by number: the files the server refused one after another and those of the
  // queue not asked for after them; or how many were not told one by one, with the sentence of
  // one of them.
  std::int32_t refused_in_a_row = 0;
  std::int64_t not_asked = 0;
  std::int64_t count = 0;
  std::string example = {};
};

// The sentence a player reads, in Russian (Windows-1251, as the notifications carry it).
std::string ReasonText(const Reason& reason);

// The game folder's file a failure is about, as the manifest names it (Windows-1251; with ".bz2"
// for its download); empty when the failure is no one file's.
std::string FileOfReason(const Reason& reason);

// An error that ends the run, carrying its reason; its text is the reason's sentence.
class ERunFailure : public Exception {
 public:
  explicit ERunFailure(Reason why) : Exception(ReasonText(why)), reason(std::move(why)) {}
  const Reason reason;
};

}  // namespace tolvane
