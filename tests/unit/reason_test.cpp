/*
 * Pins the wording the player reads when something fails. The tables build a Reason through the
 * factories in reasons, ReasonText turns it into a Windows-1251 sentence, and the test converts
 * that to UTF-8 before comparing it with the literals here. The smaller texts for bzip2 codes,
 * failed transfers, URLs, sizes, dates and counts are also checked on their own. Whole sentences
 * are only searched for a part, so their other words may change, while the smaller texts must
 * match to the letter.
 */
#include "texts/reason.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "texts/failure_reasons.h"
#include "texts/quantities.h"
#include "texts/url_text.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

// Every kind there is, wherever in its group a new one is added.
constexpr int kKinds = static_cast<int>(ReasonKind::kCount);

// Every kind of reason has a sentence of its own: a kind that no branch of ReasonText knows would
// leave the player an empty reason, and one that falls into another's branch a wrong one.
TEST(ReasonText, EveryKindHasASentenceOfItsOwn) {
  std::set<std::string> sentences;
  // The values from 0 up to kCount are cast back to kinds, so the enumeration has to run without
  // gaps and keep kCount last; a kind put after it would go unchecked.
  for (int kind = 0; kind < kKinds; ++kind) {
    // Subject and URL are the same for every kind and the other fields keep their defaults, so two
    // sentences can differ only by the kind's own wording. A branch must therefore give a sentence
    // even when its numbers and details were not filled in.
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
    // Must stand in the sentence unbroken, so it also fixes the order and punctuation of what it
    // spans. An empty part would be found in any sentence and check nothing.
    std::string part;  // UTF-8
  };
  // Several rows give one factory different values to reach its different wordings. NotExtracted
  // speaks of a refusal for 403, of an absent file for 404, and of a damaged file for 200 with a
  // decoder's text. HostsNotMapped tells a helper's exit code, rights not given, or the lines to
  // add by hand. Numbers are converted on the way: 123456789 bytes / 1048576 is 117.74, shown as
  // 117,7 МБ. The noun follows its count, 50 файлов but 51 файл.
  const Case cases[] = {
      {reasons::FileFailed(FileAction::kReplace, "a.dat", 0), "Не удалось заменить файл a.dat"},
      {reasons::StreamFailed(FileAction::kWrite, "a.dat", 0, "Stream write error"),
       "Не удалось записать файл a.dat: система не назвала причину (Stream write error)."},
      {reasons::FileFailed(FileAction::kReplace, "a.dat", 0),
       "заменить файл a.dat: причина неизвестна: система её не сообщила."},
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
      // Paths in a URL read as the player's, in the one unit system of sizes.
      {reasons::FileNotFetched(Utf8ToCp1251("Сохранения\\карта.dat"),
                               "http://h/%D1%EE%F5%F0%E0%ED%E5%ED%E8%FF/%EA%E0%F0%F2%E0.dat.bz2",
                               {}),
       "(http://h/Сохранения/карта.dat.bz2)"},
      {reasons::DiskReserveReached("a.dat", 256u << 20),
       "меньше 256,0 МБ свободного места. Файл игры не изменён. Освободите место"},
      {reasons::TooLong("a.dat", "http://h/a.dat.bz2", 292),
       "для a.dat (http://h/a.dat.bz2) больше 292 Б, чем там может быть."},
      {reasons::HostsNotMapped("/etc/hosts", 0, "refused",
                               {.rights = RightsOutcome::kHelperFailed,
                                .exit_code = 3,
                                .command = "sudo x",
                                .lines = {"10.0.0.1 login.example"}}),
       "refused; помощник tolvane-hosts завершился с кодом 3. Файлы игры обновляются без этого "
       "шага. Чтобы сопоставить имена, выполните с правами администратора: sudo x"},
      // Without a program to name, what to add by hand instead of a command that fails.
      {reasons::HostsNotMapped("/etc/hosts", 0, "refused",
                               {.lines = {"10.0.0.1 login.example", "10.0.0.2 game.example"}}),
       "не найдена ни рядом с лаунчером, ни в PATH. Установите её и запустите обновление снова "
       "или добавьте в файл /etc/hosts с правами администратора строки «10.0.0.1 "
       "login.example», «10.0.0.2 game.example»."},
      {reasons::BadHostsEntry("1.2.3|host", HostsEntryFault::kNotAnIpAddress),
       "запись «1.2.3|host» содержит не IP-адрес."},
      // Each value a kind carries reaches its sentence in its own place.
      {reasons::HostsNotMapped("/etc/hosts", 0, "refused",
                               {.rights = RightsOutcome::kRefused, .detail = "dismissed"}),
       "refused; права администратора не даны: dismissed."},
      {reasons::DigestMismatch("a.dat", "0a0a", "0b0b"), ": его MD5 0a0a, а в списке 0b0b."},
      {reasons::LinkInTheWay(FileAction::kBackUp, "a.dat", "backup\\data"),
       "Не удалось сохранить резервную копию файла a.dat: backup\\data — ссылка"},
      {reasons::BadSetting("Rev", "x1"), "значение Rev в разделе [settings] не число: «x1»."},
      // Moments as dates and times, not Unix seconds.
      {reasons::ManifestSignedEarlier(12, 1600000000, 1700000000),
       "ревизии 12: она подписана 13.09.2020 12:26 UTC, а эта папка уже приняла сборку, "
       "подписанную 14.11.2023 22:13 UTC."},
      {reasons::ManifestOtherChannel("beta", "live"),
       "подписан для канала «beta», а этот лаунчер обновляется из канала «live»:"},
      {reasons::ManifestExpired(1700000000),
       "истёк 14.11.2023 22:13 UTC: сервер отдаёт устаревший список. Ничего не изменено. "
       "Проверьте дату и время на компьютере"},
      {reasons::ManifestTooLarge(123456789), "слишком велик (117,7 МБ): настоящий список"},
      {reasons::ManifestLineTooLong(16384), "строка длиннее 16 КБ:"},
      {reasons::ManifestSectionTooLong("files_normal", 1000),
       "[files_normal] списка обновлений длиннее 1000 строк"},
      {reasons::ServerKeepsRefusing(reasons::NotExtracted("a.dat", "http://h/a.bz2", 404, {}), 50,
                                    12345),
       "ошибкой 404 на 50 файлов подряд (последний: http://h/a.bz2). Остальные файлы очереди "
       "(12345) не запрашивались."},
      {reasons::ServerKeepsRefusing(reasons::NotExtracted("a.dat", "http://h/a.bz2", 404, {}), 51,
                                    1),
       "ошибкой 404 на 51 файл подряд"},
      // A decoder's code in words, then the code.
      {reasons::NotExtracted("a.dat", "http://h/a.dat.bz2", 200,
                             reasons::Bzip2ErrorText(BZ_UNEXPECTED_EOF)),
       "Скачанный файл a.dat повреждён и не распаковывается: файл обрывается раньше конца "
       "(BZ_UNEXPECTED_EOF, код -7). Запустите обновление снова"},
      {reasons::MoreFailures(7, reasons::SelfNotUpdated("boom")),
       "Ещё сбоев того же рода: 7 (они не перечислены по одному), например: Не удалось обновить "
       "сам лаунчер: boom."},
  };
  for (const Case& c : cases) {
    // The expected parts are UTF-8, and a Cyrillic letter has other bytes in Windows-1251, so a
    // search without the conversion would not find them.
    const std::string text = Cp1251ToUtf8(ReasonText(c.reason));
    EXPECT_NE(text.find(c.part), std::string::npos) << text;
    // Checked on every row, though only two carry a password in their URL. The word must stay out
    // of the other rows' own texts, or they would fail here whatever the sentence.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  }
}

// Every code of libbz2 reads in words before its name and number; a code it does not have says
// so rather than pass for one.
TEST(ReasonText, Bzip2CodesReadInWordsThenByTheirNames) {
  struct Case {
    int code;
    std::string text;  // UTF-8
  };
  // The number in each text is the value of the libbz2 constant, -1 to -9; -42 has no constant,
  // which leaves only the number in the brackets. BZ_SEQUENCE_ERROR reads as stray bytes after the
  // data: BZ2_bzDecompress returns it when it is called again after the stream has ended.
  const Case cases[] = {
      {BZ_SEQUENCE_ERROR, "после сжатых данных идут посторонние байты (BZ_SEQUENCE_ERROR, код -1)"},
      {BZ_PARAM_ERROR, "распаковщик вызван с неверными параметрами (BZ_PARAM_ERROR, код -2)"},
      {BZ_MEM_ERROR, "не хватило памяти для распаковки (BZ_MEM_ERROR, код -3)"},
      {BZ_DATA_ERROR, "данные повреждены (BZ_DATA_ERROR, код -4)"},
      {BZ_DATA_ERROR_MAGIC, "это не архив bzip2 (BZ_DATA_ERROR_MAGIC, код -5)"},
      {BZ_IO_ERROR, "ошибка чтения или записи (BZ_IO_ERROR, код -6)"},
      {BZ_UNEXPECTED_EOF, "файл обрывается раньше конца (BZ_UNEXPECTED_EOF, код -7)"},
      {BZ_OUTBUFF_FULL, "распакованные данные не поместились в буфер (BZ_OUTBUFF_FULL, код -8)"},
      {BZ_CONFIG_ERROR, "библиотека bzip2 собрана неправильно (BZ_CONFIG_ERROR, код -9)"},
      {-42, "ошибка распаковки bzip2 (код -42)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1251ToUtf8(reasons::Bzip2ErrorText(c.code)), c.text) << c.code;
  }
}

// Each way a transfer fails has words of its own, so that no two read alike, and the library's
// name and words come after ours.
TEST(ReasonText, TransferFailuresReadInWordsThenInTheLibrarysTerms) {
  using Kind = platform::HttpFailure::Kind;
  std::set<std::string> words;
  // Unlike kCount above, kOther is itself visited and has to stay the last enumerator; a kind
  // added after it would not be reached. Only the kind is set, so the texts must differ without
  // any help from a code or a status.
  for (int kind = 0; kind <= static_cast<int>(Kind::kOther); ++kind) {
    const std::string text =
        Cp1251ToUtf8(reasons::HttpFailureText({.kind = static_cast<Kind>(kind)}));
    EXPECT_FALSE(text.empty()) << kind;
    EXPECT_TRUE(words.insert(text).second) << text;
  }
  struct Case {
    platform::HttpFailure failure;
    std::string text;  // UTF-8
  };
  // The brackets hold the library's terms as "code: text", or whichever of the two there is. A
  // proxy's status takes their place: 407 drops both and adds that the name or password is wrong,
  // 403 gives the number alone, and without a status the library's terms come back. Stalled and
  // slow transfers are told by their limits: 30000 ms reads as 30 с, 60000 ms as 1 мин 00 с and
  // 1024 bytes a second as 1 КБ/с.
  const Case cases[] = {
      {{.kind = Kind::kNotConnected,
        .code = "CURLE_COULDNT_CONNECT",
        .text = "Failed to connect to 127.0.0.1 port 1"},
       "сервер недоступен: не удалось с ним соединиться (CURLE_COULDNT_CONNECT: Failed to connect "
       "to 127.0.0.1 port 1)"},
      {{.kind = Kind::kHostNotFound, .code = "ERROR_INTERNET_NAME_NOT_RESOLVED"},
       "сервер недоступен: его имя не найдено (ERROR_INTERNET_NAME_NOT_RESOLVED)"},
      {{.kind = Kind::kBroken, .text = "the connection closed before the whole body"},
       "связь с сервером оборвалась (the connection closed before the whole body)"},
      // Our own measures, in our own words.
      {{.kind = Kind::kStalled, .window = std::chrono::milliseconds(30000)},
       "сервер перестал присылать данные: за 30 с не пришло ни байта"},
      {{.kind = Kind::kTooSlow,
        .floor_bytes_per_second = 1024,
        .window = std::chrono::milliseconds(60000)},
       "данные от сервера идут слишком медленно: меньше 1 КБ/с за 1 мин 00 с"},
      // The proxy's refusal is the proxy's, with its answer.
      {{.kind = Kind::kProxyRefused,
        .code = "CURLE_RECV_ERROR",
        .text = "CONNECT tunnel failed, response 407",
        .proxy_status = 407},
       "прокси-сервер отказал в соединении: неверное имя или пароль (407)"},
      {{.kind = Kind::kProxyRefused, .proxy_status = 403},
       "прокси-сервер отказал в соединении (403)"},
      {{.kind = Kind::kProxyRefused, .code = "CURLE_PROXY", .text = "SOCKS4: connection refused"},
       "прокси-сервер отказал в соединении (CURLE_PROXY: SOCKS4: connection refused)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1251ToUtf8(reasons::HttpFailureText(c.failure)), c.text);
  }
}

// A reason after a proxy's refusal sends the player to the proxy's settings, not to the line or
// the server's address.
TEST(ReasonText, AProxysRefusalAsksForTheProxysCredentials) {
  const platform::HttpFailure refused{.kind = platform::HttpFailure::Kind::kProxyRefused,
                                      .proxy_status = 407};
  // Carries no status from a proxy, so the advice is to check the proxy's address and not a
  // password.
  const platform::HttpFailure unknown{.kind = platform::HttpFailure::Kind::kProxyNotFound};
  struct Case {
    Reason reason;
    std::string part;    // UTF-8
    // Words that would mislead the player in this row. Without this check a sentence that kept the
    // general advice and merely added the proxy's would pass. It must not be empty, since find
    // gives 0 for an empty string and the row would fail.
    std::string absent;  // UTF-8
  };
  // The same refusal goes through four factories, so each has to carry the failure into its
  // sentence. The row with an empty failure is the counterpart: it keeps the advice about the
  // connection and UpdatesUrl and must not mention a proxy.
  const Case cases[] = {
      {reasons::ManifestNotFetched("http://h/files.lst.bz2", refused),
       "список обновлений http://h/files.lst.bz2: прокси-сервер отказал в соединении: неверное "
       "имя или пароль (407). Проверьте имя и пароль прокси-сервера в настройках подключения.",
       "Проверьте подключение к интернету"},
      {reasons::ManifestNotFetched("http://h/files.lst.bz2", unknown),
       "Проверьте адрес прокси-сервера в настройках подключения.", "UpdatesUrl"},
      {reasons::ManifestNotFetched("http://h/files.lst.bz2", {}),
       "Проверьте подключение к интернету и адрес UpdatesUrl в _settings.ini.", "прокси"},
      {reasons::FileNotFetched("a.dat", "http://h/a.dat.bz2", refused),
       "(http://h/a.dat.bz2): прокси-сервер отказал в соединении: неверное имя или пароль (407). "
       "Проверьте имя и пароль",
       "Сервер ответил"},
      {reasons::FullClientNotFetched("http://h/full.rar", 0, refused),
       "Проверьте имя и пароль прокси-сервера", "Сервер ответил"},
      {reasons::SignatureNotFetched("http://h/files.lst.bz2.minisig", refused),
       "Проверьте имя и пароль прокси-сервера", "Сервер не отдал"},
  };
  for (const Case& c : cases) {
    const std::string text = Cp1251ToUtf8(ReasonText(c.reason));
    EXPECT_NE(text.find(c.part), std::string::npos) << text;
    EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
  }
}

TEST(UrlText, ReadsAsThePlayersPathWithoutCredentials) {
  struct Case {
    std::string url;
    std::string shown;  // UTF-8
  };
  // Unescaped bytes read as UTF-8 or, where they cannot be that, as Windows-1251. D0 A1 is С in
  // UTF-8, but in D1 EE the second byte is no continuation byte, so the pair reads as Со; both
  // spellings of the name end as Сохр. A % without two hex digits after it, as in %zz or %4, is
  // left alone. The result is for reading, not for a request: %20 has become a space and the
  // credentials are gone.
  const Case cases[] = {
      {"http://127.0.0.1:42001/%D1%EE%F5%F0.dat.bz2", "http://127.0.0.1:42001/Сохр.dat.bz2"},
      {"http://h/%D0%A1%D0%BE%D1%85%D1%80.dat", "http://h/Сохр.dat"},  // published as UTF-8
      {"http://h/\xD1\xEE\xF5%20\xF0.dat", "http://h/Сох р.dat"},      // raw Windows-1251 bytes
      {"http://user:secret@h/a%20b.dat", "http://h/a b.dat"},
      // An escaped control byte stays escaped; a stray % stays as it is.
      {"http://h/a%0Ab%7F.dat", "http://h/a%0Ab%7F.dat"},
      {"http://h/100%.dat?x=%zz%4", "http://h/100%.dat?x=%zz%4"},
      {"http://h/a%25b.dat", "http://h/a%b.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlTextUtf8(c.url), c.shown) << c.url;
    EXPECT_EQ(UrlText(c.url), Utf8ToCp1251(c.shown)) << c.url;
  }
}

TEST(Quantities, ReadAsAPlayerReadsThem) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // CountText takes the noun's forms for one, few and many. The last digit chooses, 1 for the
  // first form and 2 to 4 for the second, but numbers ending in 11 to 14 take the third: 112 gives
  // файлов, while 122 ends in 22 and gives файла. Sizes step at 1024, so 1023 stays in bytes.
  const Case cases[] = {
      {SizeText(292), "292 Б"},
      {SizeText(1023), "1023 Б"},
      {SizeText(1024), "1 КБ"},
      {SizeText(std::int64_t{256} << 20), "256,0 МБ"},
      {SpeedText(11 << 20), "11,0 МБ/с"},
      {DateTimeText(0), "01.01.1970 00:00 UTC"},
      {DateTimeText(1700000000), "14.11.2023 22:13 UTC"},
      {CountText(1, "файл", "файла", "файлов"), "1 файл"},
      {CountText(3, "файл", "файла", "файлов"), "3 файла"},
      {CountText(5, "файл", "файла", "файлов"), "5 файлов"},
      {CountText(11, "файл", "файла", "файлов"), "11 файлов"},
      {CountText(14, "файл", "файла", "файлов"), "14 файлов"},
      {CountText(21, "файл", "файла", "файлов"), "21 файл"},
      {CountText(112, "файл", "файла", "файлов"), "112 файлов"},
      {CountText(122, "файл", "файла", "файлов"), "122 файла"},
  };
  // Compared without Cp1251ToUtf8, because these functions return UTF-8, unlike ReasonText.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace tolvane
