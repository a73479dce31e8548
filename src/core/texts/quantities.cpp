/*
 * Turns sizes, speeds, times and counts into short Russian phrases in UTF-8. SizeText is the base:
 * SpeedText adds "/с" to it, and TransferLine combines both with DurationText.
 */
#include "texts/quantities.h"

#include <cstdio>

namespace tolvane {
namespace {

// A number with a decimal comma, as Russian writes it.
std::string Decimal(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  std::string result = text;
  for (char& c : result) {
    if (c == '.') c = ',';
  }
  return result;
}

}  // namespace

std::string SizeText(std::int64_t bytes) {
  const double value = static_cast<double>(bytes);
  // The units are powers of 1024, tried from the largest down. The unit is chosen before rounding,
  // so 1048575 bytes read "1024 КБ" and not "1,0 МБ".
  if (bytes >= (std::int64_t{1} << 30)) return Decimal(value / (1 << 30), 2) + " ГБ";
  if (bytes >= (std::int64_t{1} << 20)) return Decimal(value / (1 << 20), 1) + " МБ";
  // A few bytes are told as bytes: "0 КБ" would say that nothing is there.
  if (bytes >= 1024) return Decimal(value / 1024, 0) + " КБ";
  return std::to_string(bytes) + " Б";
}

std::string SpeedText(std::int64_t bytes_per_second) { return SizeText(bytes_per_second) + "/с"; }

std::string DurationText(std::chrono::seconds duration) {
  const std::int64_t total = duration.count();
  char text[48];
  // Two units at most: 3725 seconds give "1 ч 02 мин", and the odd 5 seconds are dropped.
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld ч %02lld мин", static_cast<long long>(total / 3600),
                  static_cast<long long>(total % 3600 / 60));
  } else if (total >= 60) {
    std::snprintf(text, sizeof text, "%lld мин %02lld с", static_cast<long long>(total / 60),
                  static_cast<long long>(total % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld с", static_cast<long long>(total));
  }
  return text;
}

std::string DateTimeText(std::int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds moment{seconds(unix_seconds)};
  // floor goes to the earlier day even before 1970, which keeps the time of day from being
  // negative: -1 gives 31.12.1969 23:59.
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss time{moment - day};
  char text[48];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d %02lld:%02lld UTC",
                static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                static_cast<int>(date.year()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()));
  return text;
}

std::string CountText(std::int64_t count, const char* one, const char* few, const char* many) {
  const std::int64_t tens = count % 100;
  const std::int64_t units = count % 10;
  const char* noun = many;
  // In Russian 11 to 14 take the `many` form whatever their last digit: 21 takes `one`, 22 `few`,
  // but 112 `many`.
  if (tens < 11 || tens > 14) {
    if (units == 1) noun = one;
    if (units >= 2 && units <= 4) noun = few;
  }
  return std::to_string(count) + " " + noun;
}

std::string TransferLine(std::int64_t received, std::int64_t total, double bytes_per_second,
                         std::optional<std::chrono::seconds> left) {
  std::string text = SizeText(received);
  // A total of zero or less counts as unknown and is left out, as are a speed not above zero and
  // an empty `left`.
  if (total > 0) text += " из " + SizeText(total);
  if (bytes_per_second > 0) {
    text += ", " + SpeedText(static_cast<std::int64_t>(bytes_per_second));
  }
  if (left) text += ", осталось " + DurationText(*left);
  return text;
}

}  // namespace tolvane
