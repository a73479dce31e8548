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
inline constexpr const char* kFileBarLabel = "Файл   ";
inline constexpr const char* kTotalBarLabel = "Всего  ";

}  // namespace tolvane::sync_texts
