#pragma once
// What the launcher and tolvane-sync tell of an update run besides its status texts: the queue's
// progress and the word for how the run ended. UTF-8.

#include <cstdint>
#include <string>

namespace tolvane::texts {

// "Файл 3 из 10: " followed by the transfer's line (received of the total, speed, time left).
std::string QueueLine(std::int32_t file, std::int32_t files, const std::string& transfer);

// Nothing needed changing.
inline constexpr const char* kUpToDate = "Обновление не требуется: все файлы в порядке.";
// Files were installed: how many, and what they cost.
std::string UpdatedSummary(std::int32_t files, std::int64_t bytes);

}  // namespace tolvane::texts
