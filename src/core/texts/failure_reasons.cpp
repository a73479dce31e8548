#include "texts/failure_reasons.h"

#include "util/cp1251.h"
#include "util/local_path.h"
#include "util/stream.h"

namespace tolvane::reasons {
namespace {

std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

std::string Quoted(const std::string& text) { return Cp("«") + text + Cp("»"); }

}  // namespace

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

std::string ManifestNotFetched(const std::string& url, const platform::HttpFailure& failure) {
  return Cp("Не удалось скачать список обновлений ") + url + ": " + HttpFailureText(failure) +
         Cp(". Проверьте подключение к интернету и адрес UpdatesUrl в _settings.ini.");
}

std::string FileNotFetched(const std::string& path, const std::string& url,
                           const platform::HttpFailure& failure) {
  return Cp("Не удалось скачать ") + path + " (" + url + "): " + HttpFailureText(failure) + ".";
}

std::string PatchNotFetched(const std::string& url, int http_status,
                            const platform::HttpFailure& failure) {
  if (http_status >= 400) {
    return Cp("Сервер ответил ошибкой ") + std::to_string(http_status) + Cp(" на запрос ") + url +
           Cp(": полного клиента на сервере нет или он недоступен.");
  }
  return Cp("Не удалось скачать полный клиент (") + url + "): " + HttpFailureText(failure) +
         Cp(". Скачанное сохранено: следующая попытка продолжит с того же места.");
}

std::string NotExtracted(const std::string& what, const std::string& url, int http_status,
                         const std::string& error) {
  if (http_status >= 400) {
    return Cp("Сервер ответил ошибкой ") + std::to_string(http_status) + Cp(" на запрос ") + url +
           Cp(": файла ") + what + Cp(" на сервере нет или он недоступен.");
  }
  return Cp("Скачанный файл ") + what + Cp(" повреждён и не распаковывается (") + error + ").";
}

std::string DigestMismatch(const std::string& path, const std::string& actual,
                           const std::string& expected) {
  return Cp("Скачанный файл ") + path + Cp(" не совпадает со списком обновлений (MD5 ") + actual +
         Cp(", ожидалась ") + expected +
         Cp("). Возможно, сервер как раз обновляется: попробуйте позже.");
}

std::string FileFailed(const std::string& action, const std::string& path, int error_code) {
  return Cp("Не удалось ") + action + " " + path + ": " + FileErrorText(error_code) + ".";
}

std::string StreamFailed(const std::string& action, const std::string& path,
                         const std::exception& error) {
  const auto* stream = dynamic_cast<const EStreamError*>(&error);
  if (stream != nullptr && stream->SystemError() != 0) {
    return FileFailed(action, path, stream->SystemError());
  }
  return Cp("Не удалось ") + action + " " + path + ": " + error.what() + ".";
}

std::string HostsNotMapped(const std::string& hosts_path, const std::exception& error,
                           const std::string& why_no_rights, const std::string& command) {
  const auto* io = dynamic_cast<const EInOutError*>(&error);
  std::string text = Cp("Не удалось сопоставить имена серверов в файле hosts ") +
                     LocalNameToCp1251(hosts_path) + ": " +
                     (io != nullptr ? FileErrorText(io->ErrorCode()) : std::string(error.what()));
  if (!why_no_rights.empty()) text += "; " + why_no_rights;
  text += Cp(". Файлы игры обновляются без этого шага.");
  if (!command.empty()) {
    text += Cp(" Чтобы сопоставить имена, выполните с правами администратора: ") + command;
  }
  return text;
}

std::string SelfNotUpdated(const std::string& what) {
  return Cp("Не удалось обновить сам лаунчер: ") + what + ".";
}

std::string InTheWay(const std::string& action, const std::string& path, bool folder_in_the_way) {
  return Cp("Не удалось ") + action + " " + path + ": " +
         Cp(folder_in_the_way ? "на месте файла лежит папка" : "на месте нужной папки лежит файл") +
         ".";
}

std::string BadSetting(const std::string& key, const std::string& value) {
  const std::string what =
      value.empty() ? Cp("В списке обновлений нет значения ") + key + Cp(" в разделе [settings]")
                    : Cp("В списке обновлений значение ") + key +
                          Cp(" в разделе [settings] не число: ") + Quoted(value);
  return what + Cp(". Сообщите администратору сервера.");
}

std::string BadLine(const std::string& line, const std::string& why) {
  return Cp("Строка списка обновлений ") + Quoted(line) + Cp(" испорчена: ") + why +
         Cp(". Файл пропущен; сообщите администратору сервера.");
}

std::string AnotherRunInProgress() {
  return Cp(
      "Другое обновление этой папки игры уже идёт (второй лаунчер или tolvane-sync). "
      "Дождитесь его конца и нажмите «Проверить».");
}

std::string SignatureNotFetched(const std::string& url, const platform::HttpFailure& failure) {
  return Cp("Не удалось скачать подпись списка обновлений ") + url + ": " +
         HttpFailureText(failure) + Cp(". Без подписи обновление не выполняется.");
}

std::string SignatureMissing(const std::string& url, int http_status) {
  return Cp("Сервер не отдал подпись списка обновлений ") + url + Cp(" (ответ ") +
         std::to_string(http_status) +
         Cp("): список не подписан, и обновление не выполняется. Сообщите администратору сервера.");
}

std::string SignatureUnusable(const std::string& url, const std::string& why) {
  return Cp("Подпись списка обновлений ") + url + Cp(" испорчена (") + why +
         Cp("): обновление не выполняется.");
}

std::string UnknownSigningKey(const std::string& key_id) {
  return Cp("Список обновлений подписан неизвестным ключом ") + key_id +
         Cp(": ему нельзя доверять, и обновление не выполняется. Если сервер сменил ключ, "
            "нужна новая версия лаунчера.");
}

std::string SignatureMismatch() {
  return Cp(
      "Подпись не подходит к списку обновлений: список изменён после подписи или подменён "
      "по дороге. Ничего не изменено.");
}

std::string ManifestExpired(std::int64_t expires) {
  return Cp("Срок действия подписанного списка обновлений истёк (в ") + std::to_string(expires) +
         Cp(" по времени Unix): сервер отдаёт устаревший список. Ничего не изменено.");
}

std::string ManifestRolledBack(std::int32_t revision, std::int32_t installed) {
  return Cp("Сервер отдал старый список обновлений (ревизия ") + std::to_string(revision) +
         Cp(", а установлена ") + std::to_string(installed) +
         Cp("): он не вернёт файлы к прежним версиям. Ничего не изменено.");
}

std::string ManifestTooLarge(std::int64_t size) {
  return Cp("Список обновлений слишком велик (") + std::to_string(size) +
         Cp(" байт): это не список обновлений. Ничего не изменено.");
}

std::string ManifestLineTooLong(std::size_t limit) {
  return Cp("В списке обновлений есть строка длиннее ") + std::to_string(limit) +
         Cp(" байт: это не список обновлений. Ничего не изменено.");
}

std::string ManifestSectionTooLong(const std::string& section, std::size_t limit) {
  return Cp("Раздел [") + section + Cp("] списка обновлений длиннее ") + std::to_string(limit) +
         Cp(" строк: это не список обновлений. Ничего не изменено.");
}

std::string DiskReserveReached(const std::string& path, std::uint64_t reserve) {
  return Cp("Не удалось извлечь ") + path + Cp(": на диске осталось бы меньше ") +
         std::to_string(reserve >> 20) +
         Cp(" МиБ свободного места. Файл игры не изменён; освободите место на диске и запустите "
            "обновление снова.");
}

std::string ManifestExtractsTooLarge(std::uint64_t limit) {
  return Cp("Список обновлений после распаковки больше ") + std::to_string(limit) +
         Cp(" байт: это не список обновлений. Ничего не изменено.");
}

std::string UpdaterVersionNotFetched(const std::string& url, int http_status,
                                     const platform::HttpFailure& failure) {
  const std::string what = http_status != 0
                               ? Cp("сервер ответил кодом ") + std::to_string(http_status) +
                                     Cp(": файла версии там нет или он недоступен")
                               : HttpFailureText(failure);
  return Cp("Не удалось проверить, не вышла ли новая версия апдейтера (") + url + "): " + what +
         Cp(". Апдейтер работает дальше в своей версии.");
}

std::string TooLong(const std::string& what, const std::string& url, std::int64_t limit) {
  return Cp("Сервер прислал для ") + what + " (" + url + Cp(") больше ") + std::to_string(limit) +
         Cp(" байт, чем может быть: загрузка прервана, файл не изменён.");
}

std::string ManifestTooLong(const std::string& url, std::int64_t limit) {
  return TooLong(Cp("списка обновлений"), url, limit);
}

std::string BadHostsEntry(const std::string& entry, const std::string& why) {
  return Cp("Раздел hosts списка обновлений негоден: запись ") + Quoted(entry) + " " + why +
         Cp(". Файл hosts не изменён; сообщите администратору сервера.");
}

std::string InAdministratorsPrompt(const std::string& command) {
  return command + Cp(" (в командной строке, запущенной от имени администратора)");
}

std::string RightsRefused(const std::string& detail) {
  return Cp("права администратора не даны: ") + detail;
}

std::string RightsUnavailable(const std::string& detail) {
  return Cp("права администратора здесь не запросить: ") + detail;
}

std::string HostsHelperFailed(int exit_code) {
  return Cp("помощник tolvane-hosts завершился с кодом ") + std::to_string(exit_code);
}

std::string TryingMirror(const std::string& why, const std::string& mirror) {
  return why + Cp("; следующий сервер: ") + mirror;
}

std::string AnswerTooLong() { return Cp("ответ длиннее, чем может быть"); }

std::string RefetchingWhole(const std::string& url) {
  return url + Cp(": докачанный файл не прошёл проверку, он скачивается заново целиком");
}

std::string PatchSignatureNotFetched(const std::string& signature_url) {
  return Cp("не удалось скачать подпись ") + signature_url;
}

std::string PatchSignatureUnusable(const std::string& why) {
  return Cp("подпись испорчена (") + why + ")";
}

std::string PatchSignedByUnknownKey(const std::string& key_id) {
  return Cp("подписан неизвестным ключом ") + key_id;
}

std::string PatchSignatureMismatch() {
  return Cp("подпись не подходит к скачанному файлу (он изменён или подменён)");
}

std::string Unexpected(const std::string& what) { return Cp("Обновление прервано: ") + what + "."; }

}  // namespace tolvane::reasons
