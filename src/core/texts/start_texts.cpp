#include "texts/start_texts.h"

#include "platform/file_handle.h"
#include "util/cp1251.h"
#include "util/local_path.h"

namespace tolvane::texts {

std::string StartFailureWords(const platform::StartFailure& failure) {
  using Cause = platform::StartFailure::Cause;
  switch (failure.cause) {
    case Cause::kMissing:
      return "файл не найден";
    case Cause::kNoWine:
      return "это программа Windows, а wine для её запуска не установлен";
    case Cause::kNotExecutable:
      return "у файла нет права на запуск";
    case Cause::kFolder:
      return "под этим именем лежит папка";
    case Cause::kRefused:
      return "система отказала в запуске: " +
             Cp1251ToUtf8(LocalNameToCp1251(platform::ErrorMessage(failure.system_code)));
  }
  return {};
}

std::string ProgramNotStarted(const char* what, const std::string& file, const std::string& why) {
  return std::string("Не удалось запустить ") + what + " «" + file + "»: " + why + ".";
}

std::string ScriptDidNotStart(const std::string& script, const std::string& why) {
  return "скрипт «" + script + "» не запустился: " + why;
}

}  // namespace tolvane::texts
