#pragma once
// Sizes, durations and the progress line of a long download, as a player reads them in Russian
// (UTF-8): the numbers are the caller's, the words and the decimal comma are here. Any thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

// A size as a player reads it: "850 КБ", "12,4 МБ", "3,00 ГБ".
std::string SizeText(std::int64_t bytes);
// A duration as a player reads it: "12 с", "2 мин 05 с", "1 ч 04 мин".
std::string DurationText(std::chrono::seconds duration);

// "1,2 ГБ из 3,0 ГБ, 11,5 МБ/с, осталось 2 мин 40 с". Each part after the received size is left
// out while unknown: `total` 0 or less, `bytes_per_second` 0 or less, `left` nothing.
std::string TransferLine(std::int64_t received, std::int64_t total, double bytes_per_second,
                         std::optional<std::chrono::seconds> left);

}  // namespace tolvane
