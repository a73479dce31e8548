#pragma once
// The reasons a player reads when an update run fails: what failed, the file or URL, and the
// system's own words, in Russian. Every text is Windows-1251, like the status texts. Any thread.

#include <string>

#include "platform/file_handle.h"
#include "platform/http.h"
#include "util/errors.h"

namespace tolvane {

// An error that ends the run, carrying its reason as its text.
class ERunFailure : public Exception {
 public:
  using Exception::Exception;
};

namespace reasons {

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

}  // namespace reasons
}  // namespace tolvane
