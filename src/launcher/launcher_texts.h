#pragma once
// What the launcher's windows and run log say to the player, in UTF-8, converted at the edges.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::launcher_texts {

// The main window's buttons and links, one per MainButton.
inline constexpr const char* kPlayButton = "ИГРАТЬ";
inline constexpr const char* kCheckButton = "Проверить";
inline constexpr const char* kQuitButton = "Отмена";
inline constexpr const char* kCloseButton = "×";
inline constexpr const char* kOptionsLink = "Опции";
inline constexpr const char* kUpdateUpdaterLink = "Обновить апдейтер";
inline constexpr const char* kFullClientLink = "Скачать полный патч";
inline constexpr const char* kCancelFullClientButton = "Отмена";
// Beside the failed run's status, opening the reasons.
inline constexpr const char* kFailureDetailsLink = "Подробнее…";

// The captions before the main window's two gauges.
inline constexpr const char* kFileGaugeCaption = "Загружаю файл:";
inline constexpr const char* kTotalGaugeCaption = "Общий прогресс:";

// Drawn in place of the news page that could not be shown.
inline constexpr const char* kNewsUnavailable = "Новости сейчас недоступны";
inline constexpr const char* kNewsUnavailableHint = "Обновление и игра работают как обычно.";
// The news page's address as the player reads it, and the browser engine's words for why it did
// not show (empty: it gave none).
std::string NewsAddress(const std::string& url, const std::string& why = {});

// `url` as the player can copy it, when no browser could be started for a link.
std::string BrowserNotStarted(const std::string& url);

// Start-up outside a game folder: the files missing from `folder` (at least one), and what to do
// about it.
std::string GameFilesMissing(const std::string& folder, const std::vector<std::string>& files);
inline constexpr const char* kStartFromGameFolder =
    "Запустите лаунчер из папки игры или скопируйте его туда.";

// Before the updater's update script starts: the launcher is about to close.
inline constexpr const char* kUpdaterRestarts =
    "Лаунчер закроется, обновится и через несколько секунд запустится снова.";

// The updater's own update: announced at start-up, or asked for when it is already current.
inline constexpr const char* kUpdaterUpdateFound =
    "Обнаружено обновление. Нажмите \"ОК\", чтобы начать загрузку новой версии апдейтера.";
inline constexpr const char* kForceUpdaterUpdateQuestion =
    "Нажмите \"Да\", чтобы принудительно скачать последнюю версию апдейтера.";
// The message boxes' own buttons.
inline constexpr const char* kOkButton = "ОК";
inline constexpr const char* kYesButton = "Да";
inline constexpr const char* kNoButton = "Нет";

// What the main window shows before start-up has read the settings and the version file.
inline constexpr const char* kStartingStatus = "... Загрузка ...";
inline constexpr const char* kVersionUnknown = "Версия";

// Followed by the first line of version.txt.
inline constexpr const char* kVersionPrefix = "Версия: ";
// What was too long, in the reason of a version file without end.
inline constexpr const char* kUpdaterVersionFileWhat = "файла версии апдейтера";

// The full client download: the bar while it waits to try again, and the messages at its end.
std::string FullClientRetryWait(std::int64_t seconds);
// Followed by why the signature did not verify (Windows-1251).
inline constexpr const char* kFullClientSignatureRejected =
    "Патч не прошёл проверку подписи и удалён: ";
inline constexpr const char* kFullClientDownloaded =
    "Патч успешно скачался! Нажмите \"ОК\", чтобы начать распаковку.";
inline constexpr const char* kFullClientNotDownloaded = "Патч не скачался.";
inline constexpr const char* kFullClientCancelledRemoved = "Закачка прервана, патч удален!";
inline constexpr const char* kFullClientCancelled = "Закачка прервана.";

// The full client download's block in the run log: what it fetched and how it ended.
inline constexpr const char* kFullClientLogName = "полный клиент";
inline constexpr const char* kLogDownloaded = "скачана";
inline constexpr const char* kLogCancelledByPlayer = "прервана игроком";
inline constexpr const char* kLogWindowClosed = "прервана: окно закрыто";
inline constexpr const char* kLogWindowClosedKept = "прервана: окно закрыто, скачанное сохранено";

// The dialogs' shared button, which closes without doing anything.
inline constexpr const char* kCancelButton = "Отмена";

// The server chooser.
inline constexpr const char* kServerChooserHeading = "Список серверов";
inline constexpr const char* kChooseServer = "Выберите сервер:";

// The game's option file could not be written: the file, and why.
std::string GameOptionsNotWritten(const std::string& file, const std::string& why);
inline constexpr const char* kGameOptionsReadOnly = "файл только для чтения";
// The folder could not be made: the folder, and the system's words.
std::string FolderNotMade(const std::string& folder, const std::string& why);

// The options dialog: its heading, the two parts' headings, the controls and the list captions.
// The lists' items are in the order of the game's values (the loot list's, of PartyLooting).
inline constexpr const char* kOptionsHeading = "Опции";
inline constexpr const char* kUpdaterOptionsHeading = "Опции апдейтера";
inline constexpr const char* kGameOptionsHeading = "Настройки игры";
inline constexpr const char* kBackupBox = "Создать бэкап перед апдейтом";
inline constexpr const char* kLowDetailsBox = "Низкие детали";
inline constexpr const char* kFullScreenBox = "Полный экран";
inline constexpr std::array<const char*, 5> kLootItems = {"Нашедшему", "Случайно", "Случайно+спойл",
                                                          "По очереди", "По очереди+спойл"};
inline constexpr std::array<const char*, 2> kColorDepthItems = {"32 бит", "16 бит"};
inline constexpr std::array<const char*, 4> kRefreshRateItems = {"60 Гц", "75 Гц", "85 Гц",
                                                                 "100 Гц"};
inline constexpr const char* kResolutionCaption = "Разрешение:";
inline constexpr const char* kColorDepthCaption = "Цветность:";
inline constexpr const char* kRefreshRateCaption = "Частота:";
inline constexpr const char* kLootCaption = "Лут:";
inline constexpr const char* kApplyButton = "Применить";

// The desktop shortcut of the first start, in the log when it could not be made, and why.
std::string ShortcutNotMade(const std::string& why);
// `file` is the user-dirs.dirs that names the home folder as the desktop.
std::string DesktopOff(const std::string& file);
// `folder` is empty when the system names no desktop folder.
std::string DesktopFolderMissing(const std::string& folder);
std::string ShortcutNotWritten(const std::string& file, const std::string& why);
// The shortcut was made, but `file` (_settings.ini) did not take Installed=1.
std::string InstalledNotStored(const std::string& file);

// The failed run's reasons.
inline constexpr const char* kFailureDialogHeading = "Почему обновление не удалось";
inline constexpr const char* kCopyReasonsButton = "Копировать";
inline constexpr const char* kOpenLogFolderButton = "Папка журнала";
inline constexpr const char* kCloseDialogButton = "Закрыть";
// Followed by the folder that could not be opened.
inline constexpr const char* kLogFolderNotOpened = "Не удалось открыть папку журнала: ";
inline constexpr const char* kReasonsNotCopied =
    "Не удалось скопировать причины: буфер обмена занят другой программой. Попробуйте ещё раз.";

}  // namespace tolvane::launcher_texts
