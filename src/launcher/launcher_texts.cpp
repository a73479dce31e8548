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

std::string GameFilesMissing(const std::string& folder, const std::vector<std::string>& files) {
  std::string names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == files.size() ? " и " : ", ") + files[i];
  }
  return "В папке «" + folder + "» " + (files.size() > 1 ? "нет файлов " : "нет файла ") + names +
         ".";
}

std::string GameOptionsNotWritten(const std::string& file, const std::string& why) {
  return "Не удалось сохранить настройки игры в «" + file + "»: " + why + ".";
}

std::string FolderNotMade(const std::string& folder, const std::string& why) {
  return "не удалось создать папку «" + folder + "» (" + why + ")";
}

std::string ShortcutNotMade(const std::string& why) {
  return "Ярлык на рабочем столе не создан, попробую при следующем запуске: " + why;
}

std::string DesktopOff(const std::string& file) {
  return "рабочий стол отключён: в «" + file + "» XDG_DESKTOP_DIR указывает на домашнюю папку";
}

std::string DesktopFolderMissing(const std::string& folder) {
  if (folder.empty()) return "система не называет папку рабочего стола";
  return "нет папки рабочего стола «" + folder + "»";
}

std::string ShortcutNotWritten(const std::string& file, const std::string& why) {
  return "не удалось записать «" + file + "» (" + why + ")";
}

std::string InstalledNotStored(const std::string& file) {
  return "Ярлык на рабочем столе создан, но отметка Installed=1 не записана в «" + file +
         "»: при следующем запуске он будет создан снова";
}

}  // namespace tolvane::launcher_texts
