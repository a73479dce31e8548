/*
 * Builds the log's lines as UTF-8 strings and leaves writing them to the caller. A block opens
 * with a line that starts with "== ", and its later lines are indented by three spaces, which
 * shows where each block begins. The values are joined unchanged, apart from numbers, sizes and
 * yes-or-no choices, which are put into words here.
 */
#include "texts/log_texts.h"

#include <cstdio>

#include "texts/quantities.h"

namespace tolvane::texts {
namespace {

const char* YesNo(bool yes) { return yes ? "да" : "нет"; }

}  // namespace

std::string RunLogStart(const std::string& timestamp, const std::string& folder_utf8,
                        const std::string& server, bool full_check, std::int32_t revision,
                        bool backups) {
  // Two lines in one string. The chain starts with a std::string operand, so the bare pointers
  // from YesNo can be appended; two pointers could not be added to each other.
  return "== " + timestamp + " обновление папки " + folder_utf8 + "\n   сервер " + server +
         ", полная проверка: " + YesNo(full_check) +
         ", ревизия игрока: " + std::to_string(revision) + ", резервные копии: " + YesNo(backups) +
         "\n";
}

std::string RunLogTotals(std::int32_t manifest_revision, std::int32_t checked, std::int32_t queued,
                         std::int32_t installed, std::int32_t failed, std::int64_t bytes,
                         double seconds) {
  char took[32];
  // Rounds to one decimal: 12.34 seconds become "12.3", and the loop below turns that into "12,3".
  std::snprintf(took, sizeof took, "%.1f", seconds);
  std::string took_text = took;
  for (char& c : took_text) {
    if (c == '.') c = ',';  // the decimal comma, as Russian writes it
  }
  // SizeText picks the unit, so 1572864 bytes in 12.34 seconds end the line with "скачано 1,5 МБ
  // за 12,3 с".
  return "   ревизия списка: " + std::to_string(manifest_revision) +
         "; проверено файлов: " + std::to_string(checked) +
         ", в очереди: " + std::to_string(queued) + ", установлено: " + std::to_string(installed) +
         ", не удалось: " + std::to_string(failed) + "; скачано " + SizeText(bytes) + " за " +
         took_text + " с\n";
}

std::string LogRetryLine(const std::string& retry_utf8) {
  return "   повтор: " + retry_utf8 + "\n";
}

std::string LogMoreRetriesLine(std::int64_t count) {
  // The number follows a colon, so the noun keeps one form for every count and CountText is not
  // needed.
  return "   и ещё повторов: " + std::to_string(count) + "\n";
}

std::string LogReasonLine(const std::string& reason_utf8) {
  return "   причина: " + reason_utf8 + "\n";
}

std::string LogOutcomeLine(const std::string& how_utf8) { return "   итог: " + how_utf8 + "\n"; }

std::string DownloadLogStart(const std::string& timestamp, const std::string& what,
                             const std::string& url) {
  return "== " + timestamp + " загрузка: " + what + ", " + url + "\n";
}

}  // namespace tolvane::texts
