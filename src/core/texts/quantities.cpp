/*
 * Turns raw counts into short Russian text, picking the unit by size and dropping finer detail.
 * TransferLine joins the pieces the other functions make, so its sizes and speed are rounded
 * alike.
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

// The unit is chosen before rounding: 1048575 bytes is still under 1 МБ and reads "1024 КБ", while
// 500 bytes reads "0 КБ".
std::string SizeText(std::int64_t bytes) {
  const double value = static_cast<double>(bytes);
  if (bytes >= (std::int64_t{1} << 30)) return Decimal(value / (1 << 30), 2) + " ГБ";
  if (bytes >= (std::int64_t{1} << 20)) return Decimal(value / (1 << 20), 1) + " МБ";
  return Decimal(value / 1024, 0) + " КБ";
}

std::string DurationText(std::chrono::seconds duration) {
  const std::int64_t total = duration.count();
  char text[48];
  // From an hour up the seconds are dropped, not rounded: 3899 gives "1 ч 04 мин".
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

std::string TransferLine(std::int64_t received, std::int64_t total, double bytes_per_second,
                         std::optional<std::chrono::seconds> left) {
  std::string text = SizeText(received);
  if (total > 0) text += " из " + SizeText(total);
  if (bytes_per_second > 0) {
    text += ", " + SizeText(static_cast<std::int64_t>(bytes_per_second)) + "/с";
  }
  // Tests whether a value is present, so zero seconds left is still shown, as "0 с".
  if (left) text += ", осталось " + DurationText(*left);
  return text;
}

}  // namespace tolvane
