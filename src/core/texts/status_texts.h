/*
 * Converts a set of fixed Russian messages to Windows-1251 strings during static initialization,
 * one object per message for the whole program, so that their users need no conversion of their
 * own.
 */
#pragma once
// The update run's status texts, held as the Windows-1251 bytes the system works with.

#include <string>

#include "util/cp1251.h"

namespace tolvane::texts {

inline const std::string kLoadingList = Utf8ToCp1251("Загружаю список обновлений...");
inline const std::string kUpdateFailed = Utf8ToCp1251("Обновление не удалось!");
inline const std::string kCheckingFiles = Utf8ToCp1251("Проверяю файлы...");
// The closing blank is part of the text, here and in kDownloading and kExtracting: it parts the
// word from what is put after it.
inline const std::string kChecking = Utf8ToCp1251("Проверяю ");
inline const std::string kComparingCopies = Utf8ToCp1251("Сравниваю файлы с прежними копиями...");
inline const std::string kDownloading = Utf8ToCp1251("Скачиваю ");
inline const std::string kExtracting = Utf8ToCp1251("Извлекаю ");
inline const std::string kAllUpdated = Utf8ToCp1251("Все файлы были успешно обновлены!");
inline const std::string kChangingHosts = Utf8ToCp1251("Вношу изменения в Хост-файл");
inline const std::string kHostsChanged = Utf8ToCp1251("Хост-файл изменен!");

}  // namespace tolvane::texts
