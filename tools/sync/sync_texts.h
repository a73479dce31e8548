#pragma once
// What tolvane-sync prints and logs for the player or operator, in UTF-8, converted at the edges.

#include <string>

namespace tolvane::sync_texts {

// The full client download (--full-patch), a line break after each line. `size` is empty when
// the server did not tell it.
std::string DownloadingFullClient(const std::string& url, const std::string& size);
std::string ResumingFrom(const std::string& size);
// `reason` in UTF-8.
std::string RetryingIn(const std::string& wait, const std::string& url, const std::string& reason);
inline constexpr const char* kFullClientDownloaded = "Патч успешно скачался!";
std::string StartingScript(const std::string& script);
// `folder` (UTF-8) is the game folder that was asked for and lacks its settings.
std::string SettingsNotFound(const std::string& folder);
inline constexpr const char* kPatchUrlMissing = "В _settings.ini не задан PatchUrl.";
// Followed by why the signature did not verify (Windows-1251).
inline constexpr const char* kFullClientSignatureRejected =
    "Патч не прошёл проверку подписи и удалён: ";

// The full client download's block in the run log: what it fetched and how it ended well.
inline constexpr const char* kFullClientLogName = "полный клиент";
inline constexpr const char* kLogDownloaded = "скачана";

// The update run on a terminal: the line when the queue is known, the queue's total without a
// terminal, and the labels before the two bars, padded to one width.
std::string QueueReady(int files, const std::string& size);
std::string QueueTotal(const std::string& progress);
// Where a file-by-file step is, for a line printed every few seconds without a terminal.
std::string StepOf(std::int64_t done, std::int64_t total);
// Beside the total bar before the downloads: "12 из 60".
std::string LinesOf(std::int64_t done, std::int64_t total);
inline constexpr const char* kFileBarLabel = "Файл   ";
inline constexpr const char* kTotalBarLabel = "Всего  ";
// The update run ended without giving the buttons back: it was cut short by an error of its own.
inline constexpr const char* kRunStoppedOnError =
    "Обновление остановилось на внутренней ошибке; её причина напечатана выше.";

// The command line: what is wrong with an option or its value, and the help.
std::string UnknownOption(const std::string& option);
std::string MissingValue(const std::string& option);
std::string FlagTakesNoValue(const std::string& option);
std::string CannotEnterFolder(const std::string& folder);
// _settings.ini's server: no UpdatesUrl at all (a key spelled otherwise is none), or one that is no
// http:// or https:// address (`url` in UTF-8).
inline constexpr const char* kUpdatesUrlMissing =
    "В _settings.ini нет ключа UpdatesUrl — адреса сервера обновлений (например, "
    "UpdatesUrl=https://updates.example/client/); проверьте, как он написан.";
std::string UpdatesUrlNotHttp(const std::string& url);
// `why`: the key's fault in minisign's terms.
inline constexpr const char* kBadPublicKey = "--public-key: ключ не читается: ";
inline constexpr const char* kBadChannel =
    "--channel: имя канала — от 1 до 64 латинских букв, цифр и знаков «.», «_», «-».";
inline constexpr const char* kBadJobs = "--jobs: нужно число от 1 до 256.";
inline constexpr const char* kBadLimitRate =
    "--limit-rate: нужна скорость в КБ/с, целым числом (0 — без ограничения).";
inline constexpr const char* kChannelNeedsKey =
    "--channel нужен вместе с --public-key: канал называет только подписанный список обновлений.";
inline constexpr const char* kHelp =
    R"(tolvane-sync: обновляет папку игры до того, что публикует её сервер обновлений

Запуск: tolvane-sync [--dir ПАПКА] [--full-check] [--hosts-only] [--hosts-dir ПАПКА]
                     [--public-key КЛЮЧ]... [--channel ИМЯ] [--jobs N] [--limit-rate N]
                     [--no-delta] [--full-patch] [--json]

  --dir ПАПКА         папка игры с _settings.ini (по умолчанию — текущая)
  --full-check        проверить все опубликованные файлы, а не только важные
  --hosts-only        только сопоставить имена серверов из списка обновлений в файле hosts
                      (запускайте от root или администратора, если обновление не смогло)
  --hosts-dir ПАПКА   папка файла hosts (по умолчанию — системная, /etc); для контейнеров и
                      испытаний
  --public-key КЛЮЧ   доверять спискам, подписанным этим открытым ключом minisign (строка
                      base64 из minisign.pub), вдобавок к ключам сборки; с любым ключом список
                      обязан нести верную подпись (files.lst.bz2.minisig), иначе ничего не
                      меняется
  --channel ИМЯ       принимать подписанный список, только если подпись называет этот канал
                      (tolvane-publish build --channel ИМЯ), а не канал сборки (live, если
                      сборка не сделана для другого); список другого развёртывания, подписанный
                      тем же ключом (например, тестового), отвергается; нужен ключ
  --jobs N            распаковывать и проверять файлы в N потоков заранее и распаковывать
                      большой .bz2 в N потоков (по умолчанию — по потоку на ядро; 1 — по
                      одному файлу)
  --limit-rate N      ограничить скорость загрузки до N КБ/с (по умолчанию — LimitRate из
                      _settings.ini; 0 — без ограничения)
  --no-delta          скачивать каждый изменённый файл целиком, даже большой, который сервер
                      публикует частями (по умолчанию скачиваются только изменённые части,
                      если в папке есть старая или повреждённая копия)
  --full-patch        вместо обновления скачать архив полного клиента (PatchUrl) в
                      full_patch.rar, проверить его подпись (PatchUrl.minisig), если ключи
                      заданы, и запустить сценарий патча (PatchBat); оборванная загрузка или
                      остановленная по Ctrl-C продолжается с того же места при следующем запуске
  --json              вместо текста для человека печатать в стандартный вывод по объекту JSON в
                      строке (UTF-8), для сценариев и других программ; см. «События --json»
  -V, --version       напечатать версию и выйти
  -h, --help          напечатать эту справку и выйти

Относительные пути в --dir и --hosts-dir берутся от текущей папки. Ctrl-C или SIGTERM
останавливает обновление на ближайшем шаге: рабочие файлы удаляются, журнал дописывается; второй
Ctrl-C завершает программу сразу.

Если файл hosts нельзя изменить, обновление просит права администратора для одного этого шага
(pkexec или окно запроса прав), где может попросить, и в любом случае обновляет файлы дальше.
Причина каждого сбоя печатается в стандартный поток ошибок, а каждый запуск дописывает журнал в
$XDG_STATE_HOME/tolvane (~/.local/state/tolvane; %LOCALAPPDATA%\Tolvane в Windows).

События --json (по строке на событие, в этом порядке; поле "event" называет событие):
  {"event":"status","text":...}           каждое состояние обновления
  {"event":"file","name":...,"step":...}  начался шаг файла: "checking" (проверка),
                                          "downloading" (загрузка), "extracting" (распаковка)
  {"event":"progress","files_done":N,"files_total":N,"bytes_done":N,"bytes_total":N,
   "bytes_per_second":N,"seconds_left":N}
                                          загрузка очереди: в начале, не чаще раза в 500 мс и
                                          в конце; скорость и остаток времени — null, пока
                                          неизвестны
  {"event":"reason","file":...,"text":...}
                                          причина сбоя; "file" — null, если сбой не одного файла
  {"event":"outcome","outcome":...,"exit_code":N,"installed":N,"failed":N,"bytes":N}
                                          последняя строка: "up_to_date", "updated", "failed"
                                          или "stopped"; bytes — скачано для очереди
  {"event":"error","text":...,"exit_code":N}
                                          единственная строка, если обновление не начиналось
                                          (неверная командная строка или _settings.ini)
С --full-patch те же события рассказывают о загрузке архива: он — единственный файл очереди.
В режиме --json в стандартный поток ошибок ничего не печатается.

Коды выхода:
  0    все файлы обновлены или обновлять было нечего (с --full-patch — архив скачан, проверен и
       его сценарий запущен)
  1    сбой самого обновления: диск, папка игры, внутренняя ошибка (с --full-patch — любой сбой)
  2    неверная командная строка или _settings.ini: ничего не делалось
  3    обновление прошло, но часть файлов (или файл hosts) не обновилась
  4    список обновлений не скачался или отвергнут (подпись, канал, содержимое): ничего не
       изменилось
  5    эту папку игры уже обновляет другой запуск
  130  остановлено по Ctrl-C (SIGINT) или SIGTERM
)";

}  // namespace tolvane::sync_texts
