#pragma once
// Why a program of the game folder did not start, in words for the player (UTF-8): the launcher's
// client and scripts, the run's update script and tolvane-sync's patch script say it alike.

#include <string>

#include "platform/process.h"

namespace tolvane::texts {

// "файл не найден", "у файла нет права на запуск", ... with the system's words where it gave some.
std::string StartFailureWords(const platform::StartFailure& failure);

// "Не удалось запустить <what> «<file>»: <why>."
std::string ProgramNotStarted(const char* what, const std::string& file, const std::string& why);
// Inside a reason: "скрипт «update.sh» не запустился: <why>".
std::string ScriptDidNotStart(const std::string& script, const std::string& why);
inline constexpr const char* kClientProgram = "игру";
inline constexpr const char* kUpdaterScript = "скрипт обновления апдейтера";
inline constexpr const char* kPatchScript = "скрипт распаковки патча";

}  // namespace tolvane::texts
