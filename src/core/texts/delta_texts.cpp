#include "texts/delta_texts.h"

#include "texts/quantities.h"

namespace tolvane::texts {

// Both sizes are byte counts that SizeText puts into words. The fetched amount comes first;
// swapped arguments would still compile and report the saving backwards.
std::string LogByPartsLine(const std::string& path_utf8, std::int64_t fetched, std::int64_t whole) {
  return "   по частям: " + path_utf8 + ": скачано " + SizeText(fetched) + " вместо " +
         SizeText(whole) + "\n";
}

std::string LogWholeInsteadLine(const std::string& path_utf8, const std::string& why_utf8) {
  return "   целиком: " + path_utf8 + ": " + why_utf8 + "\n";
}

// Names no path, because the explanation holds for the whole run and not for one file.
std::string LogNoPartsLine(const std::string& why_utf8) {
  return "   части файлов не использованы: " + why_utf8 + "\n";
}

std::string LogNoPatchesLine(const std::string& why_utf8) {
  return "   заплатки не использованы: " + why_utf8 + "\n";
}

std::string LogMorePartsLines(std::int64_t count) {
  return "   и ещё файлов с прежней копией: " + std::to_string(count) + "\n";
}

namespace delta {
namespace {

// The list's name as the subject of a sentence and after "of" (Russian: nominative, genitive).
std::string Named(RevisionList list) {
  return list == RevisionList::kChunks ? "список частей" : "список заплаток";
}
std::string NamedOf(RevisionList list) {
  return list == RevisionList::kChunks ? "списка частей" : "списка заплаток";
}

}  // namespace

std::string ListNotPublished(RevisionList list, const std::string& url, int status) {
  return "сервер не публикует " + NamedOf(list) + " (" + url + ", HTTP " + std::to_string(status) +
         ")";
}

std::string ListUnreachable(RevisionList list, const std::string& url, const std::string& failure) {
  return Named(list) + " не скачан (" + url + "): " + failure;
}

std::string ListUnusable(RevisionList list, const std::string& url, const std::string& why) {
  return Named(list) + " " + url + " испорчен: " + why;
}

std::string ListUnsigned(RevisionList list, const std::string& url) {
  return Named(list) + " " + url + " не подписан, а лаунчер доверяет только подписанным";
}

std::string ListSignatureRefused(RevisionList list, const std::string& url,
                                 const std::string& why) {
  return "подпись " + NamedOf(list) + " " + url + " не принята: " + why;
}

std::string ListOfOtherRevision(RevisionList list, std::int64_t listed, std::int32_t wanted) {
  return Named(list) + " подписан для ревизии " + std::to_string(listed) + ", а не " +
         std::to_string(wanted);
}

std::string SignatureOfOtherKeys() { return "подпись не сходится с ключами лаунчера"; }

std::string SignedForOtherChannel() { return "подписан для другого канала"; }

std::string SignatureExpiredOrUnreadable() { return "срок подписи истёк или не читается"; }

std::string IndexNotTheOneListed() { return "он не тот, что назван в списке"; }

std::string IndexOfOtherFile() { return "он описывает другой файл"; }

std::string PatchNotWorthIt() {
  return "новое содержимое почти не совпадает с прежним, заплатка не нужна";
}

std::string IndexUnusable(const std::string& url, const std::string& why) {
  return "указатель частей " + url + " не годится: " + why;
}

std::string LocalCopyUnreadable() { return "прежнюю копию файла не удалось прочитать"; }

// Puts the cost of the parts before the cost of the whole file, so the log shows the comparison
// behind the choice.
std::string NotWorthIt(std::int64_t parts, std::int64_t whole) {
  return "частей пришлось бы скачать " + SizeText(parts) + ", а целиком файл весит " +
         SizeText(whole);
}

std::string PartsNotFetched(const std::string& why) { return "части не скачаны: " + why; }

std::string PartsDoNotCheck(const std::string& why) {
  return "собранный из частей файл не прошёл проверку: " + why;
}

std::string AlreadyHalfDownloaded() {
  return "файл уже скачан наполовину прежней попыткой, он докачивается";
}

}  // namespace delta

}  // namespace tolvane::texts
