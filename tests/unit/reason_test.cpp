#include "texts/reason.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "texts/failure_reasons.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

// Every kind there is, wherever in its group a new one is added.
constexpr int kKinds = static_cast<int>(ReasonKind::kCount);

// Every kind of reason has a sentence of its own: a kind that no branch of ReasonText knows would
// leave the player an empty reason, and one that falls into another's branch a wrong one.
TEST(ReasonText, EveryKindHasASentenceOfItsOwn) {
  std::set<std::string> sentences;
  for (int kind = 0; kind < kKinds; ++kind) {
    const std::string text = ReasonText({.kind = static_cast<ReasonKind>(kind),
                                         .subject = "data\\pack.dat",
                                         .url = "http://127.0.0.1/pack.dat.bz2"});
    SCOPED_TRACE(Cp1251ToUtf8(text));
    EXPECT_FALSE(text.empty()) << kind;
    EXPECT_TRUE(sentences.insert(text).second) << kind;
  }
}

TEST(ReasonText, SaysWhatTheValueCarries) {
  struct Case {
    Reason reason;
    std::string part;  // UTF-8
  };
  const Case cases[] = {
      {reasons::FileFailed(FileAction::kReplace, "a.dat", 0), "Не удалось заменить файл a.dat"},
      {reasons::StreamFailed(FileAction::kWrite, "a.dat", 0, "Stream write error"),
       "Не удалось записать файл a.dat: Stream write error."},
      {reasons::BadLine("x|y", LineFault::kSizeNotANumber),
       "Строка списка обновлений «x|y» испорчена: размер файла не число."},
      // Both revisions, and what brings the updates back: a higher one, of this channel.
      {reasons::ManifestRolledBack(7, 900, "live"),
       "(ревизия 7), а эта папка уже приняла подписанный список ревизии 900"},
      {reasons::ManifestRolledBack(7, 900, "live"),
       "опубликовать ревизию выше 900, подписанную для канала «live»."},
      // What the server answered, not that the file is missing.
      {reasons::NotExtracted("a.dat", "http://h/a.dat.bz2", 403, {}),
       "Сервер ответил ошибкой 403 на запрос http://h/a.dat.bz2: он отказался отдать файл a.dat."},
      {reasons::NotExtracted("a.dat", "http://h/a.dat.bz2", 404, {}), "файла a.dat на сервере нет"},
      // A user name and password in a URL are never shown.
      {reasons::ManifestNotFetched("http://user:secret@h/files.lst.bz2", {}),
       "список обновлений http://h/files.lst.bz2:"},
      {reasons::TooLong("a.dat", "https://u:secret@h/a.dat.bz2", 10), "(https://h/a.dat.bz2)"},
      {reasons::DiskReserveReached("a.dat", 256u << 20), "меньше 256 МиБ"},
      {reasons::HostsNotMapped("/etc/hosts", 0, "refused", RightsOutcome::kHelperFailed, {}, 3,
                               "sudo x"),
       "refused; помощник tolvane-hosts завершился с кодом 3. Файлы игры обновляются без этого "
       "шага. Чтобы сопоставить имена, выполните с правами администратора: sudo x"},
      {reasons::BadHostsEntry("1.2.3|host", HostsEntryFault::kNotAnIpAddress),
       "запись «1.2.3|host» содержит не IP-адрес."},
      // Each value a kind carries reaches its sentence in its own place.
      {reasons::HostsNotMapped("/etc/hosts", 0, "refused", RightsOutcome::kRefused, "dismissed", 0,
                               {}),
       "refused; права администратора не даны: dismissed."},
      {reasons::DigestMismatch("a.dat", "0a0a", "0b0b"), "(MD5 0a0a, ожидалась 0b0b)"},
      {reasons::LinkInTheWay(FileAction::kBackUp, "a.dat", "backup\\data"),
       "Не удалось сохранить резервную копию файла a.dat: backup\\data — ссылка"},
      {reasons::BadSetting("Rev", "x1"), "значение Rev в разделе [settings] не число: «x1»."},
      {reasons::ManifestSignedEarlier(12, 1600000000, 1700000000),
       "ревизии 12 (подписана в 1600000000, а принята уже подписанная в 1700000000 по"},
      {reasons::ManifestOtherChannel("beta", "live"),
       "подписан для канала «beta», а этот лаунчер обновляется из канала «live»:"},
      {reasons::ManifestExpired(1700000000), "истёк (в 1700000000 по времени Unix)"},
      {reasons::ManifestTooLarge(123456789), "слишком велик (123456789 байт)"},
      {reasons::ManifestSectionTooLong("files_normal", 1000),
       "[files_normal] списка обновлений длиннее 1000 строк"},
      {reasons::ServerKeepsRefusing(reasons::NotExtracted("a.dat", "http://h/a.bz2", 404, {}), 50,
                                    12345),
       "ошибкой 404 на 50 файлов подряд (последний: http://h/a.bz2); остальные файлы очереди "
       "(12345)"},
      {reasons::MoreFailures(7, reasons::SelfNotUpdated("boom")),
       "Ещё сбоев того же рода: 7 (они не перечислены по одному), например: Не удалось обновить "
       "сам лаунчер: boom."},
  };
  for (const Case& c : cases) {
    const std::string text = Cp1251ToUtf8(ReasonText(c.reason));
    EXPECT_NE(text.find(c.part), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tolvane
