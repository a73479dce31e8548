/*
 * Joins a transfer's line to its place in the queue, and sums up an update by its file count and
 * its downloaded size, worded by SizeText.
 */
#include "texts/outcome_texts.h"

#include "texts/quantities.h"

namespace tolvane::texts {

std::string QueueLine(std::int32_t file, std::int32_t files, const std::string& transfer) {
  return "Файл " + std::to_string(file) + " из " + std::to_string(files) + ": " + transfer;
}

std::string UpdatedSummary(std::int32_t files, std::int64_t bytes) {
  return "Обновлено файлов: " + std::to_string(files) + ", скачано " + SizeText(bytes) + ".";
}

}  // namespace tolvane::texts
