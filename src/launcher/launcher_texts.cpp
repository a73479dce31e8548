#include "launcher/launcher_texts.h"

#include "texts/url_text.h"

namespace tolvane::launcher_texts {

std::string NewsAddress(const std::string& url, const std::string& why) {
  return "Адрес новостей: " + UrlTextUtf8(url) + (why.empty() ? "" : " (" + why + ")");
}

std::string BrowserNotStarted(const std::string& url) {
  // The link stays as the page gave it: it is there to be copied into a browser.
  return "Не удалось открыть ссылку в браузере: не найден xdg-open или браузер по умолчанию. "
         "Скопируйте ссылку и откройте её сами: " +
         url;
}

std::string FullClientRetryWait(std::int64_t seconds) {
  return "Нет связи с сервером, повтор через " + std::to_string(seconds) + " с";
}

}  // namespace tolvane::launcher_texts
