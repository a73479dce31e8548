#pragma once
// The reasons a player reads when an update run fails: what failed, the file or URL, and the
// system's own words, in Russian. Every text is Windows-1251, like the status texts. Any thread.

#include <string>

#include "platform/file_handle.h"
#include "platform/http.h"
#include "util/cp1251.h"
#include "util/errors.h"

namespace tolvane {

// An error that ends the run, carrying its reason as its text.
class ERunFailure : public Exception {
 public:
  using Exception::Exception;
};

namespace reasons {

// The actions passed to FileFailed, StreamFailed and InTheWay as what failed.
inline const std::string kWriteFile = Utf8ToCp1251("записать файл");
inline const std::string kReplaceFile = Utf8ToCp1251("заменить файл");
inline const std::string kMakeFolderFor = Utf8ToCp1251("создать папку для");
inline const std::string kMakeBackupFolder = Utf8ToCp1251("создать папку резервных копий");

// Why a manifest line is broken, passed to BadLine.
inline const std::string kTooFewFields = Utf8ToCp1251("в ней меньше трёх полей");
inline const std::string kSizeNotANumber = Utf8ToCp1251("размер файла не число");

// Why a hosts entry is refused, passed to BadHostsEntry.
inline const std::string kNotAddressAndName = Utf8ToCp1251("не из адреса и имени");
inline const std::string kNotAnIpAddress = Utf8ToCp1251("содержит не IP-адрес");
inline const std::string kBadServerName = Utf8ToCp1251("содержит недопустимое имя сервера");

// "сервер недоступен (Could not connect ...)" and the like.
std::string HttpFailureText(const platform::HttpFailure& failure);
// The platform's error code as a person reads it: the common causes in words, then the system's.
std::string FileErrorText(int error_code);

std::string ManifestNotFetched(const std::string& url, const platform::HttpFailure& failure);
std::string FileNotFetched(const std::string& path, const std::string& url,
                           const platform::HttpFailure& failure);
// The full client archive: an error status (`http_status` 400 or more), or else `failure`. What
// came is kept for the next try to take up.
std::string PatchNotFetched(const std::string& url, int http_status,
                            const platform::HttpFailure& failure);
// `http_status` is the status of the answer that was stored; an error page is named as such.
std::string NotExtracted(const std::string& what, const std::string& url, int http_status,
                         const std::string& error);
std::string DigestMismatch(const std::string& path, const std::string& actual,
                           const std::string& expected);
// `action` is what failed ("записать файл"), `path` the file or folder (Windows-1251).
std::string FileFailed(const std::string& action, const std::string& path, int error_code);
// A stream error, with the system's error code when it carries one.
std::string StreamFailed(const std::string& action, const std::string& path,
                         const std::exception& error);
// `hosts_path` is the platform's file name; `command` what maps the names with the rights needed.
// `why_no_rights`: why the rights were not had (empty: none were asked for).
std::string HostsNotMapped(const std::string& hosts_path, const std::exception& error,
                           const std::string& why_no_rights, const std::string& command);
std::string SelfNotUpdated(const std::string& what);
// A file stands where a folder is needed (`folder_in_the_way` false), or the other way round.
std::string InTheWay(const std::string& action, const std::string& path, bool folder_in_the_way);
std::string BadSetting(const std::string& key, const std::string& value);
std::string BadLine(const std::string& line, const std::string& why);
std::string Unexpected(const std::string& what);
std::string AnotherRunInProgress();

// The manifest's signature, when keys are trusted.
std::string SignatureNotFetched(const std::string& url, const platform::HttpFailure& failure);
std::string SignatureMissing(const std::string& url, int http_status);
std::string SignatureUnusable(const std::string& url, const std::string& why);
std::string UnknownSigningKey(const std::string& key_id);
std::string SignatureMismatch();
std::string ManifestExpired(std::int64_t expires);
std::string ManifestRolledBack(std::int32_t revision, std::int32_t installed);
std::string ManifestTooLarge(std::int64_t size);
std::string ManifestLineTooLong(std::size_t limit);
std::string ManifestSectionTooLong(const std::string& section, std::size_t limit);
// An extraction stopped because the disk would have dropped below its reserve of free space.
std::string DiskReserveReached(const std::string& path, std::uint64_t reserve);
std::string ManifestExtractsTooLarge(std::uint64_t limit);
// The launcher's check of its own version at start-up: an answer other than 2xx (`http_status`),
// or else `failure`. The launcher goes on in the version it has.
std::string UpdaterVersionNotFetched(const std::string& url, int http_status,
                                     const platform::HttpFailure& failure);
// A body longer than it may be: `what` is the file's path or a name for it.
std::string TooLong(const std::string& what, const std::string& url, std::int64_t limit);
// TooLong for the manifest itself.
std::string ManifestTooLong(const std::string& url, std::int64_t limit);

// An entry of the manifest's hosts section that may not reach the hosts file; `why` is one of the
// constants above.
std::string BadHostsEntry(const std::string& entry, const std::string& why);
// `command` as it is to be typed on Windows, where nothing like sudo goes before it.
std::string InAdministratorsPrompt(const std::string& command);
// Why the hosts helper did not map the names: the rights were refused, or cannot be asked for
// here (`detail`: the system's words), or it ran and failed.
std::string RightsRefused(const std::string& detail);
std::string RightsUnavailable(const std::string& detail);
std::string HostsHelperFailed(int exit_code);

// Why a download was tried again, for the log: `why` the try failed, and `mirror` comes next.
std::string TryingMirror(const std::string& why, const std::string& mirror);
// A body that came longer than its size, before any reason is built on it.
std::string AnswerTooLong();
// A resumed file from `url` failed its check and is downloaded again from its start.
std::string RefetchingWhole(const std::string& url);

// Why the full client archive's signature was refused, read after the front end's own words.
std::string PatchSignatureNotFetched(const std::string& signature_url);
std::string PatchSignatureUnusable(const std::string& why);
std::string PatchSignedByUnknownKey(const std::string& key_id);
std::string PatchSignatureMismatch();

}  // namespace reasons
}  // namespace tolvane
