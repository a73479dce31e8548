#include "sync/sync_texts.h"

#include "texts/url_text.h"

namespace tolvane::sync_texts {

std::string DownloadingFullClient(const std::string& url, const std::string& size) {
  return "Скачиваю полный клиент " + UrlTextUtf8(url) + (size.empty() ? "" : " (" + size + ")");
}

std::string ResumingFrom(const std::string& size) { return "Продолжаю с " + size; }

std::string RetryingIn(const std::string& wait, const std::string& url, const std::string& reason) {
  return "Повтор через " + wait + ": " + UrlTextUtf8(url) + ": " + reason;
}

std::string StartingScript(const std::string& script) { return "Запускаю " + script; }

std::string SettingsNotFound(const std::string& folder) {
  return "В папке «" + folder +
         "» нет файла _settings.ini: запустите tolvane-sync в папке игры или укажите её в --dir.";
}

std::string QueueReady(int files, const std::string& size) {
  return "В очереди файлов: " + std::to_string(files) + ", к скачиванию: " + size;
}

std::string QueueTotal(const std::string& progress) { return "Всего: " + progress; }

std::string LinesOf(std::int64_t done, std::int64_t total) {
  return std::to_string(done) + " из " + std::to_string(total);
}

// Starts with a space to follow a status directly: 3 and 10 give " (3 из 10)".
std::string StepOf(std::int64_t done, std::int64_t total) {
  return " (" + std::to_string(done) + " из " + std::to_string(total) + ")";
}

std::string UnknownOption(const std::string& option) {
  return "неизвестный параметр «" + option + "»; список параметров: tolvane-sync --help";
}

std::string MissingValue(const std::string& option) {
  return "после " + option + " нужно значение; см. tolvane-sync --help";
}

std::string FlagTakesNoValue(const std::string& option) {
  return "у " + option + " не бывает значения; см. tolvane-sync --help";
}

std::string UpdatesUrlNotHttp(const std::string& url) {
  return "UpdatesUrl в _settings.ini — «" + url +
         "» — не адрес http:// или https://; проверьте, как он написан.";
}

std::string CannotEnterFolder(const std::string& folder) {
  return "Не удалось перейти в папку " + folder + ": её нет или к ней нет доступа.";
}

}  // namespace tolvane::sync_texts
