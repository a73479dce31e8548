#include "launcher/launcher_texts.h"

namespace tolvane::launcher_texts {

std::string NewsAddress(const std::string& url) { return "Адрес новостей: " + url; }

std::string BrowserNotStarted(const std::string& url) {
  return "Не удалось открыть ссылку в браузере (не найден xdg-open или браузер по умолчанию): " +
         url;
}

std::string FullClientRetryWait(std::int64_t seconds) {
  return "Нет связи с сервером, повтор через " + std::to_string(seconds) + " с";
}

}  // namespace tolvane::launcher_texts
