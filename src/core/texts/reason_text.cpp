// ReasonText: every kind's sentence in one switch over the kind, and every word list a sentence
// takes in a switch over its enumeration, none with a default, so that the compiler finds a kind
// or a value without its words (the build turns -Wswitch and -Wswitch-enum into errors).

#include <cstdint>
#include <string>

#include "texts/failure_reasons.h"
#include "texts/quantities.h"
#include "texts/reason.h"
#include "texts/url_text.h"
#include "util/cp1251.h"
#include "util/printable.h"

namespace tolvane {
namespace {

using reasons::FileErrorText;
using reasons::HttpFailureText;

std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

std::string Size(std::int64_t bytes) { return Cp(SizeText(bytes)); }
std::string Date(std::int64_t unix_seconds) { return Cp(DateTimeText(unix_seconds)); }

std::string Quoted(const std::string& text) { return Cp("«") + text + Cp("»"); }

// Each word list below returns from every case; what follows its switch is reached only by a
// value outside the enumeration, which no constructor makes.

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
    case FileAction::kRead:
      return "прочитать";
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

// What a player does about a proxy that refused or could not be found; empty for any other
// failure.
std::string ProxyAdvice(const platform::HttpFailure& failure) {
  using Kind = platform::HttpFailure::Kind;
  if (failure.kind == Kind::kProxyNotFound) {
    return Cp(" Проверьте адрес прокси-сервера в настройках подключения.");
  }
  if (failure.kind != Kind::kProxyRefused) return {};
  return Cp(failure.proxy_status == 407
                ? " Проверьте имя и пароль прокси-сервера в настройках подключения."
                : " Проверьте настройки прокси-сервера или спросите того, кто его настроил.");
}

// After the manifest could not be had: the proxy's advice, or what a player checks first.
std::string ManifestAdvice(const platform::HttpFailure& failure) {
  const std::string proxy = ProxyAdvice(failure);
  return !proxy.empty()
             ? proxy
             : Cp(" Проверьте подключение к интернету и адрес UpdatesUrl в _settings.ini.");
}

// Why the hosts helper did not map the names; empty when no rights were asked for.
std::string WhyNoRights(const Reason& reason) {
  switch (reason.rights) {
    case RightsOutcome::kNotAsked:
      return {};
    case RightsOutcome::kRefused:
      return Cp("права администратора не даны: ") + reason.elevation_words;
    case RightsOutcome::kUnavailable:
      return Cp("права администратора здесь не запросить: ") + reason.elevation_words;
    case RightsOutcome::kHelperFailed:
      return Cp("помощник tolvane-hosts завершился с кодом ") +
             std::to_string(reason.helper_exit_code);
  }
  return {};
}

std::string NotExtractedText(const Reason& r) {
  if (r.http_status == 404 || r.http_status == 410) {
    return Cp("Сервер ответил ошибкой ") + std::to_string(r.http_status) + Cp(" на запрос ") +
           r.url + Cp(": файла ") + r.subject + Cp(" на сервере нет или он недоступен.");
  }
  if (r.http_status >= 400) {
    return Cp("Сервер ответил ошибкой ") + std::to_string(r.http_status) + Cp(" на запрос ") +
           r.url + Cp(": он отказался отдать файл ") + r.subject + ".";
  }
  return Cp("Скачанный файл ") + r.subject + Cp(" повреждён и не распаковывается") +
         (r.system_text.empty() ? std::string() : ": " + r.system_text) +
         Cp(". Запустите обновление снова; если ошибка повторится, сообщите администратору "
            "сервера.");
}

std::string FullClientNotFetchedText(const Reason& r) {
  if (r.http_status >= 400) {
    return Cp("Сервер ответил ошибкой ") + std::to_string(r.http_status) + Cp(" на запрос ") +
           r.url + Cp(": полного клиента на сервере нет или он недоступен.");
  }
  return Cp("Не удалось скачать полный клиент (") + r.url +
         "): " + HttpFailureText(r.http_failure) +
         Cp(". Скачанное сохранено: следующая попытка продолжит с того же места.") +
         ProxyAdvice(r.http_failure);
}

std::string UpdaterVersionText(const Reason& r) {
  const std::string what = r.http_status != 0
                               ? Cp("сервер ответил кодом ") + std::to_string(r.http_status) +
                                     Cp(": файла версии там нет или он недоступен")
                               : HttpFailureText(r.http_failure);
  return Cp("Не удалось проверить, вышла ли новая версия апдейтера (") + r.url + "): " + what +
         Cp(". Апдейтер продолжает работать в своей версии.") + ProxyAdvice(r.http_failure);
}

std::string TooLongText(const std::string& what, const Reason& r) {
  return Cp("Сервер прислал для ") + what + " (" + r.url + Cp(") больше ") + Size(r.limit) +
         Cp(", чем там может быть. Загрузка прервана, файл не изменён.");
}

std::string FileFailedText(const Reason& r) {
  // A stream's own words (a short write without a code) come after ours, as a system's would.
  const std::string what = r.system_code != 0 || r.system_text.empty()
                               ? FileErrorText(r.system_code)
                               : Cp("система не назвала причину (") + r.system_text + ")";
  return Cp("Не удалось ") + Cp(ActionWords(r.action)) + " " + r.subject + ": " + what + ".";
}

std::string LinkInTheWayText(const Reason& r) {
  return Cp("Не удалось ") + Cp(ActionWords(r.action)) + " " + r.subject + ": " + r.link +
         Cp(" — ссылка, а не обычная папка. Лаунчер не пишет по ссылкам, чтобы не задеть файлы "
            "вне папки игры. Удалите ссылку или замените её обычной папкой и запустите "
            "обновление снова.") +
         Cp(r.action == FileAction::kBackUp ? " Файл игры не заменён." : "");
}

std::string BadSettingText(const Reason& r) {
  const std::string what =
      r.setting_value.empty()
          ? Cp("В списке обновлений нет значения ") + r.subject + Cp(" в разделе [settings]")
          : Cp("В списке обновлений значение ") + r.subject +
                Cp(" в разделе [settings] не число: ") + Quoted(r.setting_value);
  return what + Cp(". Сообщите администратору сервера.");
}

std::string RolledBackText(const Reason& r) {
  // The folder may hold a revision that was never the operator's to give (another deployment's
  // tree signed with the same key): only a higher one brings the updates back.
  return Cp("Сервер отдал старый список обновлений (ревизия ") + std::to_string(r.revision) +
         Cp("), а эта папка уже приняла подписанный список ревизии ") +
         std::to_string(r.accepted_revision) +
         Cp(". Файлы не возвращаются к прежним версиям, поэтому ничего не изменено. Чтобы "
            "обновления снова пошли, администратору сервера нужно опубликовать ревизию выше ") +
         std::to_string(r.accepted_revision) + Cp(", подписанную для канала ") +
         Quoted(r.our_channel) + ".";
}

std::string OtherChannelText(const Reason& r) {
  return (r.channel.empty() ? Cp("Список обновлений подписан без канала")
                            : Cp("Список обновлений подписан для канала ") + Quoted(r.channel)) +
         Cp(", а этот лаунчер обновляется из канала ") + Quoted(r.our_channel) +
         Cp(": сервер отдаёт сборку другого развёртывания. Ничего не изменено.");
}

// What a person does to map the names: the command that does it with the rights, or, when no
// program that could is there, the lines to add by hand.
std::string HostsRemedy(const Reason& r) {
  if (!r.command.empty()) {
    return Cp(" Чтобы сопоставить имена, выполните с правами администратора: ") + r.command;
  }
  std::string lines;
  for (const std::string& line : r.hosts_lines) {
    lines += (lines.empty() ? "" : ", ") + Quoted(line);
  }
  return Cp(" Программа tolvane-sync, которая сопоставляет имена, не найдена ни рядом с "
            "лаунчером, ни в PATH. Установите её и запустите обновление снова") +
         (lines.empty() ? std::string()
                        : Cp(" или добавьте в файл ") + r.subject +
                              Cp(" с правами администратора строки ") + lines) +
         ".";
}

std::string HostsNotMappedText(const Reason& r) {
  std::string text = Cp("Не удалось сопоставить имена серверов в файле hosts ") + r.subject + ": " +
                     (r.system_code != 0 ? FileErrorText(r.system_code) : r.system_text);
  if (const std::string why = WhyNoRights(r); !why.empty()) text += "; " + why;
  return text + Cp(". Файлы игры обновляются без этого шага.") + HostsRemedy(r);
}

std::string ServerKeepsRefusingText(const Reason& r) {
  return Cp("Сервер ответил ошибкой ") + std::to_string(r.http_status) + Cp(" на ") +
         Cp(CountText(r.refused_in_a_row, "файл", "файла", "файлов")) + Cp(" подряд (последний: ") +
         r.url + Cp("). Остальные файлы очереди (") + std::to_string(r.not_asked) +
         Cp(") не запрашивались. Проверьте адрес UpdatesUrl в _settings.ini или сообщите "
            "администратору сервера.");
}

std::string FileNotFetchedText(const Reason& r) {
  return Cp("Не удалось скачать ") + r.subject + " (" + r.url +
         "): " + HttpFailureText(r.http_failure) + "." + ProxyAdvice(r.http_failure);
}

std::string UnexpectedText(const Reason& r) {
  return Cp("Работа прервана непредвиденной ошибкой: ") +
         (r.system_code != 0 ? FileErrorText(r.system_code) : r.system_text) + ".";
}

// After a manifest's bound that no true manifest reaches.
std::string NotAManifest() {
  return Cp(
      ": настоящий список таким не бывает. Ничего не изменено; сообщите администратору "
      "сервера.");
}

std::string Sentence(const Reason& r) {
  switch (r.kind) {
    // The server.
    case ReasonKind::kManifestNotFetched:
      return Cp("Не удалось скачать список обновлений ") + r.url + ": " +
             HttpFailureText(r.http_failure) + "." + ManifestAdvice(r.http_failure);
    case ReasonKind::kFileNotFetched:
      return FileNotFetchedText(r);
    case ReasonKind::kFullClientNotFetched:
      return FullClientNotFetchedText(r);
    case ReasonKind::kUpdaterVersionNotFetched:
      return UpdaterVersionText(r);
    case ReasonKind::kNotExtracted:
      return NotExtractedText(r);
    case ReasonKind::kDigestMismatch:
      return Cp("Скачанный файл ") + r.subject +
             Cp(" не совпадает со списком обновлений: его MD5 ") + r.actual_md5 +
             Cp(", а в списке ") + r.expected_md5 +
             Cp(". Возможно, сервер как раз обновляется: попробуйте позже.");
    case ReasonKind::kTooLong:
      return TooLongText(r.subject, r);
    case ReasonKind::kManifestTooLong:
      return TooLongText(Cp("списка обновлений"), r);
    case ReasonKind::kServerKeepsRefusing:
      return ServerKeepsRefusingText(r);

    // The game folder's files and folders.
    case ReasonKind::kFileFailed:
      return FileFailedText(r);
    case ReasonKind::kInTheWay:
      return Cp("Не удалось ") + Cp(ActionWords(r.action)) + " " + r.subject + ": " +
             Cp(r.folder_in_the_way ? "на месте файла лежит папка"
                                    : "на месте нужной папки лежит файл") +
             ".";
    case ReasonKind::kLinkInTheWay:
      return LinkInTheWayText(r);
    case ReasonKind::kAnotherRunInProgress:
      return Cp(
          "Другое обновление этой папки игры уже идёт (второй лаунчер или tolvane-sync). "
          "Дождитесь, пока оно закончится, и запустите обновление снова.");

    // The disk.
    case ReasonKind::kDiskReserveReached:
      return Cp("Не удалось сохранить ") + r.subject + Cp(": на диске осталось бы меньше ") +
             Size(static_cast<std::int64_t>(r.disk_reserve)) +
             Cp(" свободного места. Файл игры не изменён. Освободите место на диске и "
                "запустите обновление снова.");

    // The manifest's content.
    case ReasonKind::kBadSetting:
      return BadSettingText(r);
    case ReasonKind::kBadLine:
      return Cp("Строка списка обновлений ") + Quoted(r.subject) + Cp(" испорчена: ") +
             Cp(LineFaultWords(r.line_fault)) +
             Cp(". Файл пропущен. Сообщите администратору сервера.");
    case ReasonKind::kManifestTooLarge:
      return Cp("Список обновлений слишком велик (") + Size(r.size) + Cp(")") + NotAManifest();
    case ReasonKind::kManifestExtractsTooLarge:
      return Cp("Список обновлений после распаковки больше ") + Size(r.limit) + NotAManifest();
    case ReasonKind::kManifestLineTooLong:
      return Cp("В списке обновлений есть строка длиннее ") + Size(r.limit) + NotAManifest();
    case ReasonKind::kManifestSectionTooLong:
      return Cp("Раздел [") + r.subject + Cp("] списка обновлений длиннее ") +
             std::to_string(r.limit) + Cp(" строк") + NotAManifest();
    case ReasonKind::kManifestSectionUnclosed:
      return Cp("Раздел [") + r.subject + Cp("] списка обновлений не закрыт строкой [/") +
             r.subject + Cp("]: список обрезан или испорчен. Ничего не изменено.");
    case ReasonKind::kManifestSectionUnknown:
      return Cp("В списке обновлений есть раздел [") + r.subject +
             Cp("], которого лаунчер не знает (опечатка в имени?): его файлы не были бы "
                "проверены. Ничего не изменено; сообщите администратору сервера.");

    // Trust in the manifest.
    case ReasonKind::kSignatureNotFetched:
      return Cp("Не удалось скачать подпись списка обновлений ") + r.url + ": " +
             HttpFailureText(r.http_failure) + Cp(". Без подписи обновление не выполняется.") +
             ProxyAdvice(r.http_failure);
    case ReasonKind::kSignatureMissing:
      return Cp("Сервер не отдал подпись списка обновлений ") + r.url + Cp(" (ответил кодом ") +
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
      return Cp("Срок действия подписанного списка обновлений истёк ") + Date(r.expires_at) +
             Cp(": сервер отдаёт устаревший список. Ничего не изменено. Проверьте дату и время "
                "на компьютере; если они верны, сообщите администратору сервера.");
    case ReasonKind::kManifestExpiryUnreadable:
      return Cp("В подписи списка обновлений срок действия записан так, что его нельзя прочесть "
                "(") +
             Quoted(r.trusted_comment) +
             Cp("): такому списку нельзя доверять. Ничего не изменено.");
    case ReasonKind::kManifestRolledBack:
      return RolledBackText(r);
    case ReasonKind::kManifestSignedEarlier:
      return Cp("Сервер отдал более раннюю сборку ревизии ") + std::to_string(r.revision) +
             Cp(": она подписана ") + Date(r.signed_at) +
             Cp(", а эта папка уже приняла сборку, подписанную ") + Date(r.accepted_signed_at) +
             Cp(". Файлы не возвращаются к прежним версиям, поэтому ничего не изменено.");
    case ReasonKind::kManifestOtherChannel:
      return OtherChannelText(r);

    // Trust in the full client archive: read after the front end's own words.
    case ReasonKind::kFullClientSignatureNotFetched:
      return Cp("не удалось скачать подпись ") + r.url;
    case ReasonKind::kFullClientSignatureUnusable:
      return Cp("подпись испорчена (") + r.system_text + ")";
    case ReasonKind::kFullClientSignedByUnknownKey:
      return Cp("подписан неизвестным ключом ") + r.subject;
    case ReasonKind::kFullClientSignatureMismatch:
      return Cp("подпись не подходит к скачанному файлу (он изменён или подменён)");

    // The hosts file.
    case ReasonKind::kHostsNotMapped:
      return HostsNotMappedText(r);
    case ReasonKind::kBadHostsEntry:
      return Cp("Раздел hosts списка обновлений негоден: запись ") + Quoted(r.subject) + " " +
             Cp(EntryFaultWords(r.entry_fault)) +
             Cp(". Файл hosts не изменён; сообщите администратору сервера.");

    // The launcher itself.
    case ReasonKind::kSelfNotUpdated:
      return Cp("Не удалось обновить сам лаунчер: ") + r.system_text + ".";

    // The run as a whole.
    case ReasonKind::kStopped:
      return Cp("Обновление остановлено по Ctrl-C или сигналу завершения.");
    case ReasonKind::kUnexpected:
      return UnexpectedText(r);
    case ReasonKind::kMoreFailures:
      return Cp("Ещё сбоев того же рода: ") + std::to_string(r.count) +
             Cp(" (они не перечислены по одному), например: ") + r.example;

    case ReasonKind::kCount:
      break;  // no kind; no constructor makes it
  }
  return {};
}

}  // namespace

std::string ReasonText(const Reason& as_made) {
  // A URL may carry a user name and password (UpdatesUrl, PatchUrl): never shown or logged. Its
  // path reads as the player's own path.
  Reason reason = as_made;
  reason.url = UrlText(reason.url);
  // What a server sent (a path, a page's words) reaches no screen or log with its control bytes.
  return Printable(Sentence(reason));
}

// Every kind is named, with no default, so that a kind added without saying whether it is a file's
// does not compile.
std::string FileOfReason(const Reason& reason) {
  switch (reason.kind) {
    case ReasonKind::kFileNotFetched:
    case ReasonKind::kNotExtracted:
    case ReasonKind::kDigestMismatch:
    case ReasonKind::kTooLong:
    case ReasonKind::kFileFailed:
    case ReasonKind::kInTheWay:
    case ReasonKind::kLinkInTheWay:
    case ReasonKind::kDiskReserveReached:
      return reason.subject;
    case ReasonKind::kManifestNotFetched:
    case ReasonKind::kFullClientNotFetched:
    case ReasonKind::kUpdaterVersionNotFetched:
    case ReasonKind::kManifestTooLong:
    case ReasonKind::kServerKeepsRefusing:
    case ReasonKind::kAnotherRunInProgress:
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
    case ReasonKind::kFullClientSignatureNotFetched:
    case ReasonKind::kFullClientSignatureUnusable:
    case ReasonKind::kFullClientSignedByUnknownKey:
    case ReasonKind::kFullClientSignatureMismatch:
    case ReasonKind::kHostsNotMapped:
    case ReasonKind::kBadHostsEntry:
    case ReasonKind::kSelfNotUpdated:
    case ReasonKind::kStopped:
    case ReasonKind::kUnexpected:
    case ReasonKind::kMoreFailures:
    case ReasonKind::kCount:
      return {};
  }
  return {};
}

}  // namespace tolvane
