#include "texts/failure_reasons.h"

#include "util/cp1251.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

}  // namespace

namespace reasons {

std::string HttpFailureText(const platform::HttpFailure& failure) {
  using Kind = platform::HttpFailure::Kind;
  const char* words = "ошибка связи с сервером";
  switch (failure.kind) {
    case Kind::kUnreachable:
      words = "сервер недоступен: нет связи или неверный адрес";
      break;
    case Kind::kTimedOut:
      words = "сервер не отвечает";
      break;
    case Kind::kBroken:
      words = "связь с сервером оборвалась";
      break;
    case Kind::kCertificate:
      words = "сертификат сервера не прошёл проверку";
      break;
    case Kind::kRedirect:
      words = "сервер перенаправил запрос недопустимым образом";
      break;
    case Kind::kTooSlow:
      words = "данные от сервера идут слишком медленно";
      break;
    case Kind::kOther:
      break;
  }
  return Cp(words) + (failure.text.empty() ? "" : " (" + failure.text + ")");
}

std::string FileErrorText(int error_code) {
  using Kind = platform::FileErrorKind;
  const char* words = nullptr;
  switch (platform::ClassifyFileError(error_code)) {
    case Kind::kNoSpace:
      words = "на диске не осталось места";
      break;
    case Kind::kNoPermission:
      words = "нет прав на запись";
      break;
    case Kind::kReadOnlyDisk:
      words = "диск доступен только для чтения";
      break;
    case Kind::kNameTooLong:
      words = "имя слишком длинное для файловой системы";
      break;
    case Kind::kNotAFolder:
      words = "на месте нужной папки лежит файл";
      break;
    case Kind::kIsAFolder:
      words = "на месте файла лежит папка";
      break;
    case Kind::kInUse:
      words = "файл занят другой программой (например, запущенной игрой)";
      break;
    case Kind::kNotFound:
      words = "файл или папка не найдены";
      break;
    case Kind::kOther:
      break;
  }
  const std::string system = error_code != 0 ? platform::ErrorMessage(error_code) : std::string();
  if (words == nullptr) return system.empty() ? Cp("неизвестная ошибка") : system;
  return Cp(words) + (system.empty() ? "" : " (" + system + ")");
}

Reason ManifestNotFetched(const std::string& url, const platform::HttpFailure& failure) {
  return {.kind = ReasonKind::kManifestNotFetched, .url = url, .http_failure = failure};
}

Reason FileNotFetched(const std::string& path, const std::string& url,
                      const platform::HttpFailure& failure) {
  return {
      .kind = ReasonKind::kFileNotFetched, .subject = path, .url = url, .http_failure = failure};
}

Reason FullClientNotFetched(const std::string& url, int http_status,
                            const platform::HttpFailure& failure) {
  return {.kind = ReasonKind::kFullClientNotFetched,
          .url = url,
          .http_status = http_status,
          .http_failure = failure};
}

Reason UpdaterVersionNotFetched(const std::string& url, int http_status,
                                const platform::HttpFailure& failure) {
  return {.kind = ReasonKind::kUpdaterVersionNotFetched,
          .url = url,
          .http_status = http_status,
          .http_failure = failure};
}

Reason NotExtracted(const std::string& what, const std::string& url, int http_status,
                    const std::string& error) {
  return {.kind = ReasonKind::kNotExtracted,
          .subject = what,
          .url = url,
          .http_status = http_status,
          .system_text = error};
}

Reason DigestMismatch(const std::string& path, const std::string& actual,
                      const std::string& expected) {
  return {.kind = ReasonKind::kDigestMismatch,
          .subject = path,
          .actual_md5 = actual,
          .expected_md5 = expected};
}

Reason TooLong(const std::string& what, const std::string& url, std::int64_t limit) {
  return {.kind = ReasonKind::kTooLong, .subject = what, .url = url, .limit = limit};
}

Reason ManifestTooLong(const std::string& url, std::int64_t limit) {
  return {.kind = ReasonKind::kManifestTooLong, .url = url, .limit = limit};
}

Reason ServerKeepsRefusing(const Reason& last, std::int32_t in_a_row, std::int64_t not_asked) {
  return {.kind = ReasonKind::kServerKeepsRefusing,
          .url = last.url,
          .http_status = last.http_status,
          .refused_in_a_row = in_a_row,
          .not_asked = not_asked};
}

Reason FileFailed(FileAction action, const std::string& path, int error_code) {
  return {.kind = ReasonKind::kFileFailed,
          .subject = path,
          .system_code = error_code,
          .action = action};
}

Reason StreamFailed(FileAction action, const std::string& path, int error_code,
                    const std::string& what) {
  return {.kind = ReasonKind::kFileFailed,
          .subject = path,
          .system_code = error_code,
          .system_text = what,
          .action = action};
}

Reason InTheWay(FileAction action, const std::string& path, bool folder_in_the_way) {
  return {.kind = ReasonKind::kInTheWay,
          .subject = path,
          .action = action,
          .folder_in_the_way = folder_in_the_way};
}

Reason LinkInTheWay(FileAction action, const std::string& path, const std::string& link) {
  return {.kind = ReasonKind::kLinkInTheWay, .subject = path, .action = action, .link = link};
}

Reason AnotherRunInProgress() { return {.kind = ReasonKind::kAnotherRunInProgress}; }

Reason DiskReserveReached(const std::string& path, std::uint64_t reserve) {
  return {.kind = ReasonKind::kDiskReserveReached, .subject = path, .disk_reserve = reserve};
}

Reason BadSetting(const std::string& key, const std::string& value) {
  return {.kind = ReasonKind::kBadSetting, .subject = key, .setting_value = value};
}

Reason BadLine(const std::string& line, LineFault why) {
  return {.kind = ReasonKind::kBadLine, .subject = line, .line_fault = why};
}

Reason ManifestTooLarge(std::int64_t size) {
  return {.kind = ReasonKind::kManifestTooLarge, .size = size};
}

Reason ManifestExtractsTooLarge(std::uint64_t limit) {
  return {.kind = ReasonKind::kManifestExtractsTooLarge, .limit = static_cast<std::int64_t>(limit)};
}

Reason ManifestLineTooLong(std::size_t limit) {
  return {.kind = ReasonKind::kManifestLineTooLong, .limit = static_cast<std::int64_t>(limit)};
}

Reason ManifestSectionTooLong(const std::string& section, std::size_t limit) {
  return {.kind = ReasonKind::kManifestSectionTooLong,
          .subject = section,
          .limit = static_cast<std::int64_t>(limit)};
}

Reason ManifestSectionUnclosed(const std::string& section) {
  return {.kind = ReasonKind::kManifestSectionUnclosed, .subject = section};
}

Reason ManifestSectionUnknown(const std::string& section) {
  return {.kind = ReasonKind::kManifestSectionUnknown, .subject = section};
}

Reason SignatureNotFetched(const std::string& url, const platform::HttpFailure& failure) {
  return {.kind = ReasonKind::kSignatureNotFetched, .url = url, .http_failure = failure};
}

Reason SignatureMissing(const std::string& url, int http_status) {
  return {.kind = ReasonKind::kSignatureMissing, .url = url, .http_status = http_status};
}

Reason SignatureUnusable(const std::string& url, const std::string& why) {
  return {.kind = ReasonKind::kSignatureUnusable, .url = url, .system_text = why};
}

Reason UnknownSigningKey(const std::string& key_id) {
  return {.kind = ReasonKind::kUnknownSigningKey, .subject = key_id};
}

Reason SignatureMismatch() { return {.kind = ReasonKind::kSignatureMismatch}; }

Reason ManifestExpired(std::int64_t expires) {
  return {.kind = ReasonKind::kManifestExpired, .expires_at = expires};
}

Reason ManifestExpiryUnreadable(const std::string& trusted_comment) {
  constexpr std::size_t kShown = 120;
  return {.kind = ReasonKind::kManifestExpiryUnreadable,
          .trusted_comment = trusted_comment.substr(0, kShown)};
}

Reason ManifestRolledBack(std::int32_t revision, std::int32_t accepted,
                          const std::string& channel) {
  return {.kind = ReasonKind::kManifestRolledBack,
          .revision = revision,
          .accepted_revision = accepted,
          .our_channel = channel};
}

Reason ManifestSignedEarlier(std::int32_t revision, std::int64_t signed_at, std::int64_t accepted) {
  return {.kind = ReasonKind::kManifestSignedEarlier,
          .revision = revision,
          .signed_at = signed_at,
          .accepted_signed_at = accepted};
}

Reason ManifestOtherChannel(const std::string& channel, const std::string& ours) {
  return {.kind = ReasonKind::kManifestOtherChannel, .channel = channel, .our_channel = ours};
}

Reason FullClientSignatureNotFetched(const std::string& signature_url) {
  return {.kind = ReasonKind::kFullClientSignatureNotFetched, .url = signature_url};
}

Reason FullClientSignatureUnusable(const std::string& why) {
  return {.kind = ReasonKind::kFullClientSignatureUnusable, .system_text = why};
}

Reason FullClientSignedByUnknownKey(const std::string& key_id) {
  return {.kind = ReasonKind::kFullClientSignedByUnknownKey, .subject = key_id};
}

Reason FullClientSignatureMismatch() { return {.kind = ReasonKind::kFullClientSignatureMismatch}; }

Reason HostsNotMapped(const std::string& hosts_path, int error_code, const std::string& what,
                      RightsOutcome rights, const std::string& detail, int exit_code,
                      const std::string& command) {
  return {.kind = ReasonKind::kHostsNotMapped,
          .subject = LocalNameToCp1251(hosts_path),
          .system_code = error_code,
          .system_text = what,
          .rights = rights,
          .elevation_words = detail,
          .helper_exit_code = exit_code,
          .command = command};
}

Reason BadHostsEntry(const std::string& entry, HostsEntryFault why) {
  return {.kind = ReasonKind::kBadHostsEntry, .subject = entry, .entry_fault = why};
}

Reason SelfNotUpdated(const std::string& what) {
  return {.kind = ReasonKind::kSelfNotUpdated, .system_text = what};
}

Reason Unexpected(const std::string& what) {
  return {.kind = ReasonKind::kUnexpected, .system_text = what};
}

Reason MoreFailures(std::int64_t count, const Reason& example) {
  return {.kind = ReasonKind::kMoreFailures, .count = count, .example = ReasonText(example)};
}

std::string InAdministratorsPrompt(const std::string& command) {
  return command + Cp(" (в командной строке, запущенной от имени администратора)");
}

std::string TryingMirror(const std::string& why, const std::string& mirror) {
  // A mirror's address may carry its user name and password: this line goes to the log.
  return why + Cp("; следующий сервер: ") + WithoutCredentials(mirror);
}

std::string AnswerTooLong() { return Cp("ответ длиннее, чем может быть"); }

std::string AnswerNotTheRange(int status) {
  return Cp("на запрос части файла сервер ответил не ею (HTTP ") + std::to_string(status) + ")";
}

std::string RefetchingWhole(const std::string& url) {
  return url + Cp(": докачанный файл не прошёл проверку, он скачивается заново целиком");
}

}  // namespace reasons
}  // namespace tolvane
