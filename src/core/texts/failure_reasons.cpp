#include "texts/failure_reasons.h"

#include "util/cp1251.h"
#include "util/local_path.h"
#include "util/printable.h"
#include "util/stream.h"

namespace tolvane {
namespace {

std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

std::string Quoted(const std::string& text) { return Cp("«") + text + Cp("»"); }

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

Reason PatchNotFetched(const std::string& url, int http_status,
                       const platform::HttpFailure& failure) {
  return {.kind = ReasonKind::kPatchNotFetched,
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
  return {
      .kind = ReasonKind::kDigestMismatch, .subject = path, .found = actual, .expected = expected};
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

Reason HostsNotMapped(const std::string& hosts_path, int error_code, const std::string& what,
                      RightsOutcome rights, const std::string& detail, int exit_code,
                      const std::string& command) {
  return {.kind = ReasonKind::kHostsNotMapped,
          .subject = LocalNameToCp1251(hosts_path),
          .system_code = error_code,
          .system_text = what,
          .found = detail,
          .command = command,
          .other = exit_code,
          .rights = rights};
}

Reason SelfNotUpdated(const std::string& what) {
  return {.kind = ReasonKind::kSelfNotUpdated, .system_text = what};
}

Reason InTheWay(FileAction action, const std::string& path, bool folder_in_the_way) {
  return {.kind = ReasonKind::kInTheWay,
          .subject = path,
          .action = action,
          .folder_in_the_way = folder_in_the_way};
}

Reason LinkInTheWay(FileAction action, const std::string& path, const std::string& link) {
  return {.kind = ReasonKind::kLinkInTheWay, .subject = path, .found = link, .action = action};
}

Reason BadSetting(const std::string& key, const std::string& value) {
  return {.kind = ReasonKind::kBadSetting, .subject = key, .found = value};
}

Reason BadLine(const std::string& line, LineFault why) {
  return {.kind = ReasonKind::kBadLine, .subject = line, .line_fault = why};
}

Reason Unexpected(const std::string& what) {
  return {.kind = ReasonKind::kUnexpected, .system_text = what};
}

Reason AnotherRunInProgress() { return {.kind = ReasonKind::kAnotherRunInProgress}; }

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
  return {.kind = ReasonKind::kManifestExpired, .number = expires};
}

Reason ManifestRolledBack(std::int32_t revision, std::int32_t accepted,
                          const std::string& channel) {
  return {.kind = ReasonKind::kManifestRolledBack,
          .expected = channel,
          .number = revision,
          .other = accepted};
}

Reason ServerKeepsRefusing(const Reason& last, std::int32_t in_a_row, std::int64_t not_asked) {
  return {.kind = ReasonKind::kServerKeepsRefusing,
          .url = last.url,
          .http_status = last.http_status,
          .number = not_asked,
          .other = in_a_row};
}

Reason MoreFailures(std::int64_t count, const Reason& example) {
  return {.kind = ReasonKind::kMoreFailures, .system_text = ReasonText(example), .number = count};
}

Reason ManifestSignedEarlier(std::int32_t revision, std::int64_t signed_at, std::int64_t accepted) {
  return {.kind = ReasonKind::kManifestSignedEarlier,
          .found = std::to_string(revision),
          .number = signed_at,
          .other = accepted};
}

Reason ManifestOtherChannel(const std::string& channel, const std::string& ours) {
  return {.kind = ReasonKind::kManifestOtherChannel, .found = channel, .expected = ours};
}

Reason ManifestExpiryUnreadable(const std::string& trusted_comment) {
  constexpr std::size_t kShown = 120;
  return {.kind = ReasonKind::kManifestExpiryUnreadable,
          .found = trusted_comment.substr(0, kShown)};
}

Reason ManifestTooLarge(std::int64_t size) {
  return {.kind = ReasonKind::kManifestTooLarge, .number = size};
}

Reason ManifestLineTooLong(std::size_t limit) {
  return {.kind = ReasonKind::kManifestLineTooLong, .number = static_cast<std::int64_t>(limit)};
}

Reason ManifestSectionTooLong(const std::string& section, std::size_t limit) {
  return {.kind = ReasonKind::kManifestSectionTooLong,
          .subject = section,
          .number = static_cast<std::int64_t>(limit)};
}

Reason ManifestSectionUnclosed(const std::string& section) {
  return {.kind = ReasonKind::kManifestSectionUnclosed, .subject = section};
}

Reason ManifestSectionUnknown(const std::string& section) {
  return {.kind = ReasonKind::kManifestSectionUnknown, .subject = section};
}

Reason DiskReserveReached(const std::string& path, std::uint64_t reserve) {
  return {.kind = ReasonKind::kDiskReserveReached,
          .subject = path,
          .number = static_cast<std::int64_t>(reserve)};
}

Reason ManifestExtractsTooLarge(std::uint64_t limit) {
  return {.kind = ReasonKind::kManifestExtractsTooLarge,
          .number = static_cast<std::int64_t>(limit)};
}

Reason UpdaterVersionNotFetched(const std::string& url, int http_status,
                                const platform::HttpFailure& failure) {
  return {.kind = ReasonKind::kUpdaterVersionNotFetched,
          .url = url,
          .http_status = http_status,
          .http_failure = failure};
}

Reason TooLong(const std::string& what, const std::string& url, std::int64_t limit) {
  return {.kind = ReasonKind::kTooLong, .subject = what, .url = url, .number = limit};
}

Reason ManifestTooLong(const std::string& url, std::int64_t limit) {
  return {.kind = ReasonKind::kManifestTooLong, .url = url, .number = limit};
}

Reason BadHostsEntry(const std::string& entry, HostsEntryFault why) {
  return {.kind = ReasonKind::kBadHostsEntry, .subject = entry, .entry_fault = why};
}

Reason PatchSignatureNotFetched(const std::string& signature_url) {
  return {.kind = ReasonKind::kPatchSignatureNotFetched, .url = signature_url};
}

Reason PatchSignatureUnusable(const std::string& why) {
  return {.kind = ReasonKind::kPatchSignatureUnusable, .system_text = why};
}

Reason PatchSignedByUnknownKey(const std::string& key_id) {
  return {.kind = ReasonKind::kPatchSignedByUnknownKey, .subject = key_id};
}

Reason PatchSignatureMismatch() { return {.kind = ReasonKind::kPatchSignatureMismatch}; }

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

namespace {

using reasons::FileErrorText;
using reasons::HttpFailureText;

const char* ActionWords(FileAction action) {
  switch (action) {
    case FileAction::kWrite:
      return "записать файл";
    case FileAction::kReplace:
      return "заменить файл";
    case FileAction::kMakeFolderFor:
      return "создать папку для";
    case FileAction::kMakeBackupFolder:
      return "создать папку резервных копий";
    case FileAction::kBackUp:
      return "сохранить резервную копию файла";
  }
  return "";
}

const char* LineFaultWords(LineFault fault) {
  switch (fault) {
    case LineFault::kTooFewFields:
      return "в ней меньше трёх полей";
    case LineFault::kSizeNotANumber:
      return "размер файла не число";
    case LineFault::kPathOutsideGame:
      return "путь ведёт за пределы папки игры или содержит управляющий символ";
  }
  return "";
}

const char* EntryFaultWords(HostsEntryFault fault) {
  switch (fault) {
    case HostsEntryFault::kNotAddressAndName:
      return "не из адреса и имени";
    case HostsEntryFault::kNotAnIpAddress:
      return "содержит не IP-адрес";
    case HostsEntryFault::kBadServerName:
      return "содержит недопустимое имя сервера";
    case HostsEntryFault::kNamesThisMachine:
      return "отправляет имя самого этого компьютера (localhost или его собственное имя) на другой "
             "адрес";
  }
  return "";
}

// Why the hosts helper did not map the names; empty when no rights were asked for.
std::string WhyNoRights(const Reason& reason) {
  switch (reason.rights) {
    case RightsOutcome::kNotAsked:
      return {};
    case RightsOutcome::kRefused:
      return Cp("права администратора не даны: ") + reason.found;
    case RightsOutcome::kUnavailable:
      return Cp("права администратора здесь не запросить: ") + reason.found;
    case RightsOutcome::kHelperFailed:
      return Cp("помощник tolvane-hosts завершился с кодом ") + std::to_string(reason.other);
  }
  return {};
}

std::string FileFailedText(const Reason& r) {
  const std::string what =
      r.system_code != 0 || r.system_text.empty() ? FileErrorText(r.system_code) : r.system_text;
  return Cp("Не удалось ") + Cp(ActionWords(r.action)) + " " + r.subject + ": " + what + ".";
}

std::string HostsNotMappedText(const Reason& r) {
  std::string text = Cp("Не удалось сопоставить имена серверов в файле hosts ") + r.subject + ": " +
                     (r.system_code != 0 ? FileErrorText(r.system_code) : r.system_text);
  if (const std::string why = WhyNoRights(r); !why.empty()) text += "; " + why;
  text += Cp(". Файлы игры обновляются без этого шага.");
  if (!r.command.empty()) {
    text += Cp(" Чтобы сопоставить имена, выполните с правами администратора: ") + r.command;
  }
  return text;
}

std::string BadSettingText(const Reason& r) {
  const std::string what =
      r.found.empty()
          ? Cp("В списке обновлений нет значения ") + r.subject + Cp(" в разделе [settings]")
          : Cp("В списке обновлений значение ") + r.subject +
                Cp(" в разделе [settings] не число: ") + Quoted(r.found);
  return what + Cp(". Сообщите администратору сервера.");
}

std::string UpdaterVersionText(const Reason& r) {
  const std::string what = r.http_status != 0
                               ? Cp("сервер ответил кодом ") + std::to_string(r.http_status) +
                                     Cp(": файла версии там нет или он недоступен")
                               : HttpFailureText(r.http_failure);
  return Cp("Не удалось проверить, не вышла ли новая версия апдейтера (") + r.url + "): " + what +
         Cp(". Апдейтер работает дальше в своей версии.");
}

std::string TooLongText(const std::string& what, const Reason& r) {
  return Cp("Сервер прислал для ") + what + " (" + r.url + Cp(") больше ") +
         std::to_string(r.number) +
         Cp(" байт, чем может быть: загрузка прервана, файл не изменён.");
}

// The reasons of the transfers and the files: what failed, where, and the system's words.
std::string TransferOrFileText(const Reason& r) {
  switch (r.kind) {
    case ReasonKind::kManifestNotFetched:
      return Cp("Не удалось скачать список обновлений ") + r.url + ": " +
             HttpFailureText(r.http_failure) +
             Cp(". Проверьте подключение к интернету и адрес UpdatesUrl в _settings.ini.");
    case ReasonKind::kFileNotFetched:
      return Cp("Не удалось скачать ") + r.subject + " (" + r.url +
             "): " + HttpFailureText(r.http_failure) + ".";
    case ReasonKind::kPatchNotFetched:
      if (r.http_status >= 400) {
        return Cp("Сервер ответил ошибкой ") + std::to_string(r.http_status) + Cp(" на запрос ") +
               r.url + Cp(": полного клиента на сервере нет или он недоступен.");
      }
      return Cp("Не удалось скачать полный клиент (") + r.url +
             "): " + HttpFailureText(r.http_failure) +
             Cp(". Скачанное сохранено: следующая попытка продолжит с того же места.");
    case ReasonKind::kNotExtracted:
      if (r.http_status == 404 || r.http_status == 410) {
        return Cp("Сервер ответил ошибкой ") + std::to_string(r.http_status) + Cp(" на запрос ") +
               r.url + Cp(": файла ") + r.subject + Cp(" на сервере нет или он недоступен.");
      }
      if (r.http_status >= 400) {
        return Cp("Сервер ответил ошибкой ") + std::to_string(r.http_status) + Cp(" на запрос ") +
               r.url + Cp(": он отказался отдать файл ") + r.subject + ".";
      }
      return Cp("Скачанный файл ") + r.subject + Cp(" повреждён и не распаковывается (") +
             r.system_text + ").";
    case ReasonKind::kDigestMismatch:
      return Cp("Скачанный файл ") + r.subject + Cp(" не совпадает со списком обновлений (MD5 ") +
             r.found + Cp(", ожидалась ") + r.expected +
             Cp("). Возможно, сервер как раз обновляется: попробуйте позже.");
    case ReasonKind::kFileFailed:
      return FileFailedText(r);
    case ReasonKind::kInTheWay:
      return Cp("Не удалось ") + Cp(ActionWords(r.action)) + " " + r.subject + ": " +
             Cp(r.folder_in_the_way ? "на месте файла лежит папка"
                                    : "на месте нужной папки лежит файл") +
             ".";
    case ReasonKind::kLinkInTheWay:
      return Cp("Не удалось ") + Cp(ActionWords(r.action)) + " " + r.subject + ": " + r.found +
             Cp(" — ссылка, а не обычная папка. Лаунчер не пишет по ссылкам, чтобы не задеть файлы "
                "вне папки игры: удалите ссылку или поставьте на её место обычную папку и "
                "запустите "
                "обновление снова.") +
             Cp(r.action == FileAction::kBackUp ? " Файл игры не заменён." : "");
    case ReasonKind::kDiskReserveReached:
      return Cp("Не удалось сохранить ") + r.subject + Cp(": на диске осталось бы меньше ") +
             std::to_string(static_cast<std::uint64_t>(r.number) >> 20) +
             Cp(" МиБ свободного места. Файл игры не изменён; освободите место на диске и "
                "запустите обновление снова.");
    case ReasonKind::kUpdaterVersionNotFetched:
      return UpdaterVersionText(r);
    case ReasonKind::kTooLong:
      return TooLongText(r.subject, r);
    case ReasonKind::kManifestTooLong:
      return TooLongText(Cp("списка обновлений"), r);
    default:
      return {};
  }
}

// The reasons of the manifest and its signature.
std::string ManifestText(const Reason& r) {
  switch (r.kind) {
    case ReasonKind::kBadSetting:
      return BadSettingText(r);
    case ReasonKind::kBadLine:
      return Cp("Строка списка обновлений ") + Quoted(r.subject) + Cp(" испорчена: ") +
             Cp(LineFaultWords(r.line_fault)) +
             Cp(". Файл пропущен; сообщите администратору сервера.");
    case ReasonKind::kSignatureNotFetched:
      return Cp("Не удалось скачать подпись списка обновлений ") + r.url + ": " +
             HttpFailureText(r.http_failure) + Cp(". Без подписи обновление не выполняется.");
    case ReasonKind::kSignatureMissing:
      return Cp("Сервер не отдал подпись списка обновлений ") + r.url + Cp(" (ответ ") +
             std::to_string(r.http_status) +
             Cp("): список не подписан, и обновление не выполняется. Сообщите администратору "
                "сервера.");
    case ReasonKind::kSignatureUnusable:
      return Cp("Подпись списка обновлений ") + r.url + Cp(" испорчена (") + r.system_text +
             Cp("): обновление не выполняется.");
    case ReasonKind::kUnknownSigningKey:
      return Cp("Список обновлений подписан неизвестным ключом ") + r.subject +
             Cp(": ему нельзя доверять, и обновление не выполняется. Если сервер сменил ключ, "
                "нужна новая версия лаунчера.");
    case ReasonKind::kSignatureMismatch:
      return Cp(
          "Подпись не подходит к списку обновлений: список изменён после подписи или подменён "
          "по дороге. Ничего не изменено.");
    case ReasonKind::kManifestExpired:
      return Cp("Срок действия подписанного списка обновлений истёк (в ") +
             std::to_string(r.number) +
             Cp(" по времени Unix): сервер отдаёт устаревший список. Ничего не изменено.");
    case ReasonKind::kManifestRolledBack:
      // The folder may hold a revision that was never the operator's to give (another
      // deployment's tree signed with the same key): only a higher one brings the updates back.
      return Cp("Сервер отдал старый список обновлений (ревизия ") + std::to_string(r.number) +
             Cp("), а эта папка уже приняла подписанный список ревизии ") +
             std::to_string(r.other) +
             Cp(". Файлы не возвращаются к прежним версиям, поэтому ничего не изменено. Чтобы "
                "обновления снова пошли, администратору сервера нужно опубликовать ревизию выше ") +
             std::to_string(r.other) + Cp(", подписанную для канала ") + Quoted(r.expected) +
             Cp(".");
    case ReasonKind::kManifestSignedEarlier:
      return Cp("Сервер отдал более раннюю сборку ревизии ") + r.found + Cp(" (подписана в ") +
             std::to_string(r.number) + Cp(", а принята уже подписанная в ") +
             std::to_string(r.other) +
             Cp(" по времени Unix): она не вернёт файлы к прежним версиям. Ничего не изменено.");
    case ReasonKind::kManifestOtherChannel:
      return (r.found.empty() ? Cp("Список обновлений подписан без канала")
                              : Cp("Список обновлений подписан для канала ") + Quoted(r.found)) +
             Cp(", а этот лаунчер обновляется из канала ") + Quoted(r.expected) +
             Cp(": сервер отдаёт сборку другого развёртывания. Ничего не изменено.");
    case ReasonKind::kManifestExpiryUnreadable:
      return Cp("В подписи списка обновлений срок действия записан так, что его нельзя прочесть "
                "(") +
             Quoted(r.found) + Cp("): такому списку нельзя доверять. Ничего не изменено.");
    case ReasonKind::kManifestTooLarge:
      return Cp("Список обновлений слишком велик (") + std::to_string(r.number) +
             Cp(" байт): это не список обновлений. Ничего не изменено.");
    case ReasonKind::kManifestLineTooLong:
      return Cp("В списке обновлений есть строка длиннее ") + std::to_string(r.number) +
             Cp(" байт: это не список обновлений. Ничего не изменено.");
    case ReasonKind::kManifestSectionTooLong:
      return Cp("Раздел [") + r.subject + Cp("] списка обновлений длиннее ") +
             std::to_string(r.number) + Cp(" строк: это не список обновлений. Ничего не изменено.");
    case ReasonKind::kManifestSectionUnclosed:
      return Cp("Раздел [") + r.subject + Cp("] списка обновлений не закрыт строкой [/") +
             r.subject + Cp("]: список обрезан или испорчен. Ничего не изменено.");
    case ReasonKind::kManifestSectionUnknown:
      return Cp("В списке обновлений есть раздел [") + r.subject +
             Cp("], которого лаунчер не знает (опечатка в имени?): его файлы не были бы "
                "проверены. Ничего не изменено; сообщите администратору сервера.");
    case ReasonKind::kManifestExtractsTooLarge:
      return Cp("Список обновлений после распаковки больше ") + std::to_string(r.number) +
             Cp(" байт: это не список обновлений. Ничего не изменено.");
    case ReasonKind::kBadHostsEntry:
      return Cp("Раздел hosts списка обновлений негоден: запись ") + Quoted(r.subject) + " " +
             Cp(EntryFaultWords(r.entry_fault)) +
             Cp(". Файл hosts не изменён; сообщите администратору сервера.");
    default:
      return {};
  }
}

// Why the full client archive's signature was refused, read after the front end's own words.
std::string PatchSignatureText(const Reason& r) {
  switch (r.kind) {
    case ReasonKind::kPatchSignatureNotFetched:
      return Cp("не удалось скачать подпись ") + r.url;
    case ReasonKind::kPatchSignatureUnusable:
      return Cp("подпись испорчена (") + r.system_text + ")";
    case ReasonKind::kPatchSignedByUnknownKey:
      return Cp("подписан неизвестным ключом ") + r.subject;
    case ReasonKind::kPatchSignatureMismatch:
      return Cp("подпись не подходит к скачанному файлу (он изменён или подменён)");
    default:
      return {};
  }
}

std::string Sentence(const Reason& reason) {
  switch (reason.kind) {
    case ReasonKind::kHostsNotMapped:
      return HostsNotMappedText(reason);
    case ReasonKind::kSelfNotUpdated:
      return Cp("Не удалось обновить сам лаунчер: ") + reason.system_text + ".";
    case ReasonKind::kUnexpected:
      return Cp("Обновление прервано: ") + reason.system_text + ".";
    case ReasonKind::kAnotherRunInProgress:
      return Cp(
          "Другое обновление этой папки игры уже идёт (второй лаунчер или tolvane-sync). "
          "Дождитесь его конца и нажмите «Проверить».");
    case ReasonKind::kPatchSignatureNotFetched:
    case ReasonKind::kPatchSignatureUnusable:
    case ReasonKind::kPatchSignedByUnknownKey:
    case ReasonKind::kPatchSignatureMismatch:
      return PatchSignatureText(reason);
    case ReasonKind::kServerKeepsRefusing:
      return Cp("Сервер ответил ошибкой ") + std::to_string(reason.http_status) + Cp(" на ") +
             std::to_string(reason.other) + Cp(" файлов подряд (последний: ") + reason.url +
             Cp("); остальные файлы очереди (") + std::to_string(reason.number) +
             Cp(") не запрашивались. Проверьте адрес UpdatesUrl в _settings.ini или сообщите "
                "администратору сервера.");
    case ReasonKind::kMoreFailures:
      return Cp("Ещё сбоев того же рода: ") + std::to_string(reason.number) +
             Cp(" (они не перечислены по одному), например: ") + reason.system_text;
    case ReasonKind::kBadSetting:
    case ReasonKind::kBadLine:
    case ReasonKind::kSignatureNotFetched:
    case ReasonKind::kSignatureMissing:
    case ReasonKind::kSignatureUnusable:
    case ReasonKind::kUnknownSigningKey:
    case ReasonKind::kSignatureMismatch:
    case ReasonKind::kManifestExpired:
    case ReasonKind::kManifestRolledBack:
    case ReasonKind::kManifestSignedEarlier:
    case ReasonKind::kManifestOtherChannel:
    case ReasonKind::kManifestExpiryUnreadable:
    case ReasonKind::kManifestTooLarge:
    case ReasonKind::kManifestLineTooLong:
    case ReasonKind::kManifestSectionTooLong:
    case ReasonKind::kManifestSectionUnclosed:
    case ReasonKind::kManifestSectionUnknown:
    case ReasonKind::kManifestExtractsTooLarge:
    case ReasonKind::kBadHostsEntry:
      return ManifestText(reason);
    default:
      return TransferOrFileText(reason);
  }
}

}  // namespace

std::string ReasonText(const Reason& as_made) {
  // A URL may carry a user name and password (UpdatesUrl, PatchUrl): never shown or logged.
  Reason reason = as_made;
  reason.url = WithoutCredentials(reason.url);
  // What a server sent (a path, a page's words) reaches no screen or log with its control bytes.
  return Printable(Sentence(reason));
}

}  // namespace tolvane
