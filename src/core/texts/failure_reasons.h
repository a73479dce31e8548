#pragma once
// The reasons a player reads when something fails, made as values (Reason) by the code that meets
// the failure, and the texts of the retries the log keeps. Texts are Windows-1251, like the status
// texts. Any thread.

#include <exception>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/http.h"
#include "texts/reason.h"
#include "util/errors.h"

namespace tolvane::reasons {

// A library's or the system's code comes after our own words for it, with the library's words:
// "сервер недоступен: не удалось с ним соединиться (CURLE_COULDNT_CONNECT: Failed to connect...)",
// "на диске не осталось места (ENOSPC: No space left on device)", "данные повреждены
// (BZ_DATA_ERROR, код -4)". All Windows-1251.
std::string HttpFailureText(const platform::HttpFailure& failure);
// The platform's error code as a person reads it: the common causes in words, then the system's.
std::string FileErrorText(int error_code);
// libbz2's error code (BZ_DATA_ERROR and the others, all below 0) in words, then the code.
std::string Bzip2ErrorText(int code);

Reason ManifestNotFetched(const std::string& url, const platform::HttpFailure& failure);
Reason FileNotFetched(const std::string& path, const std::string& url,
                      const platform::HttpFailure& failure);
// The full client archive: an error status (`http_status` 400 or more), or else `failure`. What
// came is kept for the next try to take up.
Reason FullClientNotFetched(const std::string& url, int http_status,
                            const platform::HttpFailure& failure);
// `http_status` is the status of the answer that was stored; an error page is named as such.
Reason NotExtracted(const std::string& what, const std::string& url, int http_status,
                    const std::string& error);
Reason DigestMismatch(const std::string& path, const std::string& actual,
                      const std::string& expected);
// `path` is the file or folder (Windows-1251), `error_code` the platform's.
Reason FileFailed(FileAction action, const std::string& path, int error_code);
// A stream error: its words, and the system's error code when it carries one (0: none).
Reason StreamFailed(FileAction action, const std::string& path, int error_code,
                    const std::string& what);
// `hosts_path` is the platform's file name; `error_code` the platform's code of the failed write
// (0: none known) and `what` its words; `rights` what came of asking for the rights, `detail` the
// system's words of it and `exit_code` the helper's; `command` maps the names with the rights
// (empty: no program that could is there), `lines` are the hosts file's lines it would add
// ("10.0.0.1 login.example"), for a person to add by hand.
struct HostsAttempt {
  RightsOutcome rights = RightsOutcome::kNotAsked;
  std::string detail = {};
  int exit_code = 0;
  std::string command = {};
  std::vector<std::string> lines = {};
};
Reason HostsNotMapped(const std::string& hosts_path, int error_code, const std::string& what,
                      const HostsAttempt& attempt);
Reason SelfNotUpdated(const std::string& what);
// A file stands where a folder is needed (`folder_in_the_way` false), or the other way round.
Reason InTheWay(FileAction action, const std::string& path, bool folder_in_the_way);
// A link (a symbolic link, a junction) stands at `link`, a folder of the game folder that the
// launcher writes into (Windows-1251, as the game folder names it), so `path` was left alone.
Reason LinkInTheWay(FileAction action, const std::string& path, const std::string& link);
Reason BadSetting(const std::string& key, const std::string& value);
Reason BadLine(const std::string& line, LineFault why);
// An error no step foresaw: the system's code and words when it carries them, else its text.
// The run was asked to stop (RunOptions::stop).
Reason Stopped();
Reason Unexpected(const std::exception& error);
Reason AnotherRunInProgress();
// The server refused `in_a_row` files in a row as it refused the last (`last`: its URL and
// status), and the `not_asked` files after them were not asked for.
Reason ServerKeepsRefusing(const Reason& last, std::int32_t in_a_row, std::int64_t not_asked);
// `count` more failures like `example`, counted and not told one by one.
Reason MoreFailures(std::int64_t count, const Reason& example);

// The manifest's signature, when keys are trusted.
Reason SignatureNotFetched(const std::string& url, const platform::HttpFailure& failure);
Reason SignatureMissing(const std::string& url, int http_status);
Reason SignatureUnusable(const std::string& url, const std::string& why);
Reason UnknownSigningKey(const std::string& key_id);
Reason SignatureMismatch();
Reason ManifestExpired(std::int64_t expires);
// A lower revision than the signed one this folder accepted last; the player is told what the
// operator of `channel` (the launcher's) publishes to bring the updates back.
Reason ManifestRolledBack(std::int32_t revision, std::int32_t accepted, const std::string& channel);
// The revision accepted last, signed again earlier than the copy accepted (a replayed old build).
Reason ManifestSignedEarlier(std::int32_t revision, std::int64_t signed_at, std::int64_t accepted);
// Signed for another channel (empty: for none) than the launcher's own.
Reason ManifestOtherChannel(const std::string& channel, const std::string& ours);
Reason ManifestExpiryUnreadable(const std::string& trusted_comment);
Reason ManifestTooLarge(std::int64_t size);
Reason ManifestLineTooLong(std::size_t limit);
Reason ManifestSectionTooLong(const std::string& section, std::size_t limit);
// A section opened and never closed: the manifest was cut short or broken.
Reason ManifestSectionUnclosed(const std::string& section);
// A section of a name no launcher reads: a misspelled one would leave its files unchecked.
Reason ManifestSectionUnknown(const std::string& section);
// An extraction stopped because the disk would have dropped below its reserve of free space.
Reason DiskReserveReached(const std::string& path, std::uint64_t reserve);
Reason ManifestExtractsTooLarge(std::uint64_t limit);
// The launcher's check of its own version at start-up: an answer other than 2xx (`http_status`),
// or else `failure`. The launcher goes on in the version it has.
Reason UpdaterVersionNotFetched(const std::string& url, int http_status,
                                const platform::HttpFailure& failure);
// A body longer than it may be: `what` is the file's path or a name for it.
Reason TooLong(const std::string& what, const std::string& url, std::int64_t limit);
// TooLong for the manifest itself.
Reason ManifestTooLong(const std::string& url, std::int64_t limit);

// An entry of the manifest's hosts section that may not reach the hosts file.
Reason BadHostsEntry(const std::string& entry, HostsEntryFault why);
// `command` as it is to be typed on Windows, where nothing like sudo goes before it.
std::string InAdministratorsPrompt(const std::string& command);

// Why a download was tried again, for the log: `why` the try failed, and `mirror` comes next.
std::string TryingMirror(const std::string& why, const std::string& mirror);
// A body that came longer than its size, before any reason is built on it.
std::string AnswerTooLong();
// An answer to a range request that was not that range (`status` 200: the whole file).
std::string AnswerNotTheRange(int status);
// A resumed file from `url` failed its check and is downloaded again from its start.
std::string RefetchingWhole(const std::string& url);

// Why the full client archive's signature was refused, read after the front end's own words.
Reason FullClientSignatureNotFetched(const std::string& signature_url);
Reason FullClientSignatureUnusable(const std::string& why);
Reason FullClientSignedByUnknownKey(const std::string& key_id);
Reason FullClientSignatureMismatch();

}  // namespace tolvane::reasons
