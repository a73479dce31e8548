#include "sync/sync_texts.h"

namespace tolvane::sync_texts {

std::string DownloadingFullClient(const std::string& url, const std::string& size) {
  return "Скачиваю полный клиент " + url + (size.empty() ? "" : " (" + size + ")");
}

std::string ResumingFrom(const std::string& size) { return "Продолжаю с " + size; }

std::string RetryingIn(const std::string& wait, const std::string& url, const std::string& reason) {
  return "повтор через " + wait + ": " + url + ": " + reason;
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

std::string StepOf(std::int64_t done, std::int64_t total) {
  return " (" + std::to_string(done) + " из " + std::to_string(total) + ")";
}

}  // namespace tolvane::sync_texts
