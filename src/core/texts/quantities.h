#pragma once
// Sizes, speeds, durations, dates, counted nouns and the progress line of a long download, as a
// player reads them in Russian (UTF-8): the numbers are the caller's, the words and the decimal
// comma are here. Sizes are binary (1 КБ is 1024 bytes) under the names every player knows: Б,
// КБ, МБ, ГБ. Any thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

// A size as a player reads it: "292 Б", "850 КБ", "12,4 МБ", "3,00 ГБ".
std::string SizeText(std::int64_t bytes);
// A speed: "11,5 МБ/с".
std::string SpeedText(std::int64_t bytes_per_second);
// A duration as a player reads it: "12 с", "2 мин 05 с", "1 ч 04 мин".
std::string DurationText(std::chrono::seconds duration);
// A moment given in Unix time, in UTC: "14.11.2023 22:13 UTC".
std::string DateTimeText(std::int64_t unix_seconds);
// `count` and the noun in the form Russian gives it after that number: CountText(21, "файл",
// "файла", "файлов") is "21 файл", 3 gives "3 файла", 11 and 25 give "11 файлов", "25 файлов".
std::string CountText(std::int64_t count, const char* one, const char* few, const char* many);

// "1,2 ГБ из 3,0 ГБ, 11,5 МБ/с, осталось 2 мин 40 с". Each part after the received size is left
// out while unknown: `total` 0 or less, `bytes_per_second` 0 or less, `left` nothing.
std::string TransferLine(std::int64_t received, std::int64_t total, double bytes_per_second,
                         std::optional<std::chrono::seconds> left);

}  // namespace tolvane
