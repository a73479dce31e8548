/*
 * Puts failures into Russian words and packs their facts into Reason values. The text functions
 * pick a phrase for an error code, convert it to Windows-1251 and add the code's name and the
 * library's or system's words in parentheses. The functions that return a Reason choose no
 * wording: they store a kind with the facts that belong to it, and ReasonText makes the sentence
 * from that value. MoreFailures alone renders a Reason at once, for its example. A few functions
 * near the end return finished text instead. Nothing is kept between calls.
 */
#include "texts/failure_reasons.h"

#include <bzlib.h>

#include <chrono>
#include <optional>

#include "texts/quantities.h"
#include "util/cp1251.h"
#include "util/local_path.h"

namespace tolvane {
namespace {

// The literals here are UTF-8 and pass through this once. Text that is already Windows-1251 is
// joined outside the call, not handed to it.
std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// What follows our words: the code's name and the library's words, in parentheses; nothing
// when neither is known.
std::string CodeNote(const std::string& name, const std::string& words) {
  if (name.empty() && words.empty()) return {};
  // One of the two is empty here, so joining them yields the one that is known: "ENOSPC" without
  // words gives " (ENOSPC)".
  if (name.empty() || words.empty()) return " (" + name + words + ")";
  return " (" + name + ": " + words + ")";
}

// libbz2's error codes, by their own names.
enum class Bzip2Code : int {
  kSequenceError = BZ_SEQUENCE_ERROR,
  kParamError = BZ_PARAM_ERROR,
  kMemError = BZ_MEM_ERROR,
  kDataError = BZ_DATA_ERROR,
  kDataErrorMagic = BZ_DATA_ERROR_MAGIC,
  kIoError = BZ_IO_ERROR,
  kUnexpectedEof = BZ_UNEXPECTED_EOF,
  kOutbuffFull = BZ_OUTBUFF_FULL,
  kConfigError = BZ_CONFIG_ERROR,
};

struct CodeWords {
  const char* name;
  const char* words;
};

// Each case returns; a value outside the enumeration, which libbz2 does not give, falls out.
std::optional<CodeWords> Bzip2Words(int code) {
  // The enumeration has int as its fixed underlying type, so casting an unlisted number is well
  // defined and merely matches no case. There is no default label, which lets a compiler warn when
  // an enumerator is added without its words.
  switch (static_cast<Bzip2Code>(code)) {
    case Bzip2Code::kSequenceError:
      // The decoders give it for bytes after a stream's end that begin no other stream.
      return CodeWords{"BZ_SEQUENCE_ERROR", "после сжатых данных идут посторонние байты"};
    case Bzip2Code::kParamError:
      return CodeWords{"BZ_PARAM_ERROR", "распаковщик вызван с неверными параметрами"};
    case Bzip2Code::kMemError:
      return CodeWords{"BZ_MEM_ERROR", "не хватило памяти для распаковки"};
    case Bzip2Code::kDataError:
      return CodeWords{"BZ_DATA_ERROR", "данные повреждены"};
    case Bzip2Code::kDataErrorMagic:
      return CodeWords{"BZ_DATA_ERROR_MAGIC", "это не архив bzip2"};
    case Bzip2Code::kIoError:
      return CodeWords{"BZ_IO_ERROR", "ошибка чтения или записи"};
    case Bzip2Code::kUnexpectedEof:
      return CodeWords{"BZ_UNEXPECTED_EOF", "файл обрывается раньше конца"};
    case Bzip2Code::kOutbuffFull:
      return CodeWords{"BZ_OUTBUFF_FULL", "распакованные данные не поместились в буфер"};
    case Bzip2Code::kConfigError:
      return CodeWords{"BZ_CONFIG_ERROR", "библиотека bzip2 собрана неправильно"};
  }
  // An empty result, not a made-up phrase, lets Bzip2ErrorText fall back to its general words and
  // still show the number.
  return std::nullopt;
}

// The phrases come back in UTF-8; HttpFailureText converts them before it joins them to the
// measure and the code note.
const char* HttpFailureWords(platform::HttpFailure::Kind kind) {
  using Kind = platform::HttpFailure::Kind;
  switch (kind) {
    case Kind::kHostNotFound:
      return "сервер недоступен: его имя не найдено";
    case Kind::kNotConnected:
      return "сервер недоступен: не удалось с ним соединиться";
    case Kind::kTimedOut:
      return "сервер не отвечает";
    case Kind::kStalled:
      return "сервер перестал присылать данные";
    case Kind::kTooSlow:
      return "данные от сервера идут слишком медленно";
    case Kind::kBroken:
      return "связь с сервером оборвалась";
    case Kind::kTls:
      return "не удалось установить защищённое соединение с сервером";
    case Kind::kCertificate:
      return "сертификат сервера не прошёл проверку";
    case Kind::kRedirect:
      return "сервер перенаправил запрос недопустимым образом";
    case Kind::kBadAddress:
      return "адрес записан неверно (нужен адрес http:// или https://)";
    case Kind::kProxyNotFound:
      return "прокси-сервер недоступен: его имя не найдено";
    case Kind::kProxyRefused:
      return "прокси-сервер отказал в соединении";
    case Kind::kCancelled:
      return "загрузка остановлена";
    case Kind::kOther:
      return "ошибка связи с сервером";
  }
  // Reached when no case matched. An empty string rather than null keeps the conversion in
  // HttpFailureText valid.
  return "";
}

// The numbers a kind is measured by, in words: the stall's time, the floor and its window, the
// proxy's answer.
std::string HttpFailureMeasure(const platform::HttpFailure& failure) {
  using Kind = platform::HttpFailure::Kind;
  // duration_cast drops any fraction of a second, so the text names whole seconds only.
  const auto window = std::chrono::duration_cast<std::chrono::seconds>(failure.window);
  if (failure.kind == Kind::kStalled) {
    // DurationText returns UTF-8 as well, so the whole phrase is converted in one go. A window of
    // 90 seconds gives ": за 1 мин 30 с не пришло ни байта".
    return Cp(": за " + DurationText(window) + " не пришло ни байта");
  }
  if (failure.kind == Kind::kTooSlow) {
    // A floor of 1024 bytes per second over 30 seconds reads ": меньше 1 КБ/с за 30 с".
    return Cp(": меньше " + SpeedText(failure.floor_bytes_per_second) + " за " +
              DurationText(window));
  }
  // This must be tested before the general proxy case below, which would also match 407 and show
  // the bare number. HTTP gives 407 to a proxy that wants authentication, so the text can name the
  // cause.
  if (failure.kind == Kind::kProxyRefused && failure.proxy_status == 407) {
    return Cp(": неверное имя или пароль (407)");
  }
  if (failure.kind == Kind::kProxyRefused && failure.proxy_status != 0) {
    // Digits, spaces and parentheses are the same bytes in both encodings, so no conversion is
    // needed. A status of 403 gives " (403)".
    return " (" + std::to_string(failure.proxy_status) + ")";
  }
  // A proxy refusal with status 0 also ends here; HttpFailureText then adds the library's code
  // note in place of a status.
  return {};
}

}  // namespace

namespace reasons {

std::string HttpFailureText(const platform::HttpFailure& failure) {
  using Kind = platform::HttpFailure::Kind;
  // A proxy's refusal says it all in its own words: its code is its status.
  const bool told = failure.kind == Kind::kProxyRefused && failure.proxy_status != 0;
  // The order is phrase, measure, note. For a proxy status of 403 the result is "прокси-сервер
  // отказал в соединении (403)" with nothing after it, while other failures end with the code and
  // text, which are joined without conversion.
  return Cp(HttpFailureWords(failure.kind)) + HttpFailureMeasure(failure) +
         (told ? std::string() : CodeNote(failure.code, failure.text));
}

std::string FileErrorText(int error_code) {
  using Kind = platform::FileErrorKind;
  // The fallback for kOther, and for a class the switch does not list. The cases below replace it.
  const char* words = "ошибка системы";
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
    case Kind::kNotAPlainFile:
      // Our own code: the system has no words for it.
      return Cp("под этим именем лежит не обычный файл, а ссылка, канал или устройство");
    case Kind::kOther:
      break;
  }
  // Zero means that no code was reported, so whatever phrase the switch picked is dropped. Without
  // this check the player would read about a "код 0" that explains nothing.
  if (error_code == 0) return Cp("причина неизвестна: система её не сообщила");
  const std::string name = platform::ErrorName(error_code);
  // When the platform has no name for the code, its number stands in the name's place: an unnamed
  // 1234 reads "(код 1234: ...)". ErrorMessage is joined unconverted, so it has to be Windows-1251
  // already.
  return Cp(words) + CodeNote(name.empty() ? Cp("код ") + std::to_string(error_code) : name,
                              platform::ErrorMessage(error_code));
}

std::string Bzip2ErrorText(int code) {
  const std::string number = Cp("код ") + std::to_string(code);
  const std::optional<CodeWords> known = Bzip2Words(code);
  // A number outside the list still reaches the reader: 7 gives "ошибка распаковки bzip2 (код 7)".
  if (!known) return Cp("ошибка распаковки bzip2") + " (" + number + ")";
  return Cp(known->words) + " (" + known->name + ", " + number + ")";
}

// This and the builders below name only the members their kind uses; the others keep their
// defaults. Designated initializers must follow the order in which Reason declares its members, so
// a new one has to be put in its place and not simply at the end.
Reason ManifestNotFetched(const std::string& url, const platform::HttpFailure& failure) {
  return {.kind = ReasonKind::kManifestNotFetched, .url = url, .http_failure = failure};
}

Reason FileNotFetched(const std::string& path, const std::string& url,
                      const platform::HttpFailure& failure) {
  return {
      .kind = ReasonKind::kFileNotFetched, .subject = path, .url = url, .http_failure = failure};
}

// The status and the failure are both stored as given. Choosing which of them to tell is left to
// whoever reads the Reason.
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

// `error` holds the unpacker's words and goes into system_text, while `what` becomes the subject.
Reason NotExtracted(const std::string& what, const std::string& url, int http_status,
                    const std::string& error) {
  return {.kind = ReasonKind::kNotExtracted,
          .subject = what,
          .url = url,
          .http_status = http_status,
          .system_text = error};
}

// Both digests are plain strings, so swapping them at a call still compiles: the computed one
// comes first, the expected one second.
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

// A kind of its own instead of a subject: the manifest needs no file name to be told apart.
Reason ManifestTooLong(const std::string& url, std::int64_t limit) {
  return {.kind = ReasonKind::kManifestTooLong, .url = url, .limit = limit};
}

// Only the address and the status are taken from `last`. Its kind and its subject are dropped,
// since this reason speaks of the server and not of one file.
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

// Shares kFileFailed with FileFailed and differs only in filling system_text. Code that handles
// this kind must therefore cope with that text being present or absent.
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

// The reserve has a member of its own and stays unsigned, unlike the limits below, which are cast
// to a signed type.
Reason DiskReserveReached(const std::string& path, std::uint64_t reserve) {
  return {.kind = ReasonKind::kDiskReserveReached, .subject = path, .disk_reserve = reserve};
}

Reason BadSetting(const std::string& key, const std::string& value) {
  return {.kind = ReasonKind::kBadSetting, .subject = key, .setting_value = value};
}

Reason BadLine(const std::string& line, LineFault why) {
  return {.kind = ReasonKind::kBadLine, .subject = line, .line_fault = why};
}

// Carries the size that was met, whereas the three builders below carry the limit that was passed.
Reason ManifestTooLarge(std::int64_t size) {
  return {.kind = ReasonKind::kManifestTooLarge, .size = size};
}

Reason ManifestExtractsTooLarge(std::uint64_t limit) {
  // Braces refuse an implicit change from unsigned to signed, so the cast has to be written out.
  // It keeps the value as long as the limit fits in 63 bits; the same holds for the two builders
  // below.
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

// An answer did arrive here, so a status is kept; SignatureNotFetched keeps a transport failure
// instead.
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
  // Bounds how much of the comment the reason carries. Since substr starts at 0 and clamps the
  // length, a 300-byte comment is cut to its first 120 bytes, and a shorter or empty one is kept
  // whole without throwing.
  constexpr std::size_t kShown = 120;
  return {.kind = ReasonKind::kManifestExpiryUnreadable,
          .trusted_comment = trusted_comment.substr(0, kShown)};
}

// `revision` is the one offered and `accepted` the one taken before; both have the same type, so
// the compiler will not catch a swap. The channel goes into our_channel, because it is the
// launcher's own.
Reason ManifestRolledBack(std::int32_t revision, std::int32_t accepted,
                          const std::string& channel) {
  return {.kind = ReasonKind::kManifestRolledBack,
          .revision = revision,
          .accepted_revision = accepted,
          .our_channel = channel};
}

// One revision serves both copies, as they differ only in when they were signed: `signed_at`
// belongs to the copy offered, `accepted` to the one already taken.
Reason ManifestSignedEarlier(std::int32_t revision, std::int64_t signed_at, std::int64_t accepted) {
  return {.kind = ReasonKind::kManifestSignedEarlier,
          .revision = revision,
          .signed_at = signed_at,
          .accepted_signed_at = accepted};
}

// The manifest's channel goes into `channel` and the launcher's into `our_channel`, the member
// that ManifestRolledBack fills too.
Reason ManifestOtherChannel(const std::string& channel, const std::string& ours) {
  return {.kind = ReasonKind::kManifestOtherChannel, .channel = channel, .our_channel = ours};
}

Reason FullClientSignatureNotFetched(const std::string& signature_url) {
  return {.kind = ReasonKind::kFullClientSignatureNotFetched, .url = signature_url};
}

// The archive's signature has kinds separate from the manifest's, so the two can be worded
// differently. Unlike SignatureUnusable, this one carries no address.
Reason FullClientSignatureUnusable(const std::string& why) {
  return {.kind = ReasonKind::kFullClientSignatureUnusable, .system_text = why};
}

Reason FullClientSignedByUnknownKey(const std::string& key_id) {
  return {.kind = ReasonKind::kFullClientSignedByUnknownKey, .subject = key_id};
}

Reason FullClientSignatureMismatch() { return {.kind = ReasonKind::kFullClientSignatureMismatch}; }

Reason HostsNotMapped(const std::string& hosts_path, int error_code, const std::string& what,
                      const HostsAttempt& attempt) {
  // The path arrives as the platform's own file name, so it is converted here; the other builders
  // store their subject as they get it. The attempt's `detail` and `exit_code` land in
  // elevation_words and helper_exit_code.
  return {.kind = ReasonKind::kHostsNotMapped,
          .subject = LocalNameToCp1251(hosts_path),
          .system_code = error_code,
          .system_text = what,
          .rights = attempt.rights,
          .elevation_words = attempt.detail,
          .helper_exit_code = attempt.exit_code,
          .command = attempt.command,
          .hosts_lines = attempt.lines};
}

Reason BadHostsEntry(const std::string& entry, HostsEntryFault why) {
  return {.kind = ReasonKind::kBadHostsEntry, .subject = entry, .entry_fault = why};
}

Reason SelfNotUpdated(const std::string& what) {
  return {.kind = ReasonKind::kSelfNotUpdated, .system_text = what};
}

Reason Stopped() { return {.kind = ReasonKind::kStopped}; }

Reason Unexpected(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for other exception types instead of throwing, and
  // the code then stays 0, meaning none. The exception must come by reference, as a copy made as
  // std::exception would lose both its real type and its text.
  const auto* system = dynamic_cast<const EInOutError*>(&error);
  return {.kind = ReasonKind::kUnexpected,
          .system_code = system ? system->ErrorCode() : 0,
          .system_text = error.what()};
}

// The example is rendered to text right here, as a Reason cannot hold another Reason by value.
// `count` is stored beside it and does not change the example's wording.
Reason MoreFailures(std::int64_t count, const Reason& example) {
  return {.kind = ReasonKind::kMoreFailures, .count = count, .example = ReasonText(example)};
}

// Only the added words are converted; the command is joined as it is and stays at the front, ready
// to be copied.
std::string InAdministratorsPrompt(const std::string& command) {
  return command + Cp(" (в командной строке, запущенной от имени администратора)");
}

std::string TryingMirror(const std::string& why, const std::string& mirror) {
  // A mirror's address may carry its user name and password: this line goes to the log.
  return why + Cp("; следующий сервер: ") + WithoutCredentials(mirror);
}

std::string AnswerTooLong() { return Cp("ответ длиннее, чем может быть"); }

// A status of 200 makes the text end in "(HTTP 200)".
std::string AnswerNotTheRange(int status) {
  return Cp("на запрос части файла сервер ответил не ею (HTTP ") + std::to_string(status) + ")";
}

std::string RefetchingWhole(const std::string& url) {
  return url + Cp(": докачанный файл не прошёл проверку, он скачивается заново целиком");
}

}  // namespace reasons
}  // namespace tolvane
