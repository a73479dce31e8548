/*
 * Writes small manifests to a sandbox file and checks what the reader and the line parsers make of
 * them. ReadSection gives a section's lines, ReadValue one field by its key, and ReadFiles parsed
 * entries together with the offsets where their lines begin. Those offsets tie the later tests
 * together: LineAt, and a FileQueue built on the reader, go back to the file by them instead of
 * keeping text. A section that is not there is an ordinary answer, while a file that cannot be
 * read, a cap passed or a queued line that changed is thrown.
 */
#include "manifest/manifest_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "run/file_queue.h"
#include "support/sandbox.h"
#include "texts/failure_reasons.h"
#include "util/cp1251.h"
#include "util/errors.h"

namespace tolvane {
namespace {

using Lines = std::vector<std::string>;
// The answer for a section that is missing, unclosed or empty. A section whose own first line is
// FAIL starts the same way, so the first line alone does not tell a caller which it was.
const Lines kFail = {"FAIL"};

class ManifestReading : public testing::Sandbox {
 protected:
  // Each call overwrites the same files.lst, so a reader made by an earlier call no longer has its
  // own text behind it. Finish with one reader before making the next.
  tolvane::ManifestReader Manifest(const std::string& text) {
    WriteFile("files.lst", text);
    return tolvane::ManifestReader(Path("files.lst").string());
  }
};

// A section counts from its opening tag only once its closing tag is found. That is why Ctrl-Z in
// the middle of a line gives FAIL: the file ends there, the closing tag is never reached, and the
// x already read is dropped with the section.
TEST_F(ManifestReading, ReadSectionReturnsTheTrimmedLinesOfTheFirstClosedSection) {
  struct Case {
    std::string name;
    std::string text;
    std::string section;
    Lines expected;
  };
  // The row with an inner NUL passes its length, 17, because a plain literal would end at the NUL:
  // 4 bytes of opening tag and LF, 8 of content with its LF, 5 of closing tag and LF. Recount it
  // when that text changes.
  const Case cases[] = {
      {"header with blanks and tabs",
       " \t[settings]\t \nRev|5\n[/settings]\n",
       "settings",
       {"Rev|5"}},
      {"names are case-sensitive", "[Settings]\nRev|5\n[/Settings]\n", "settings", kFail},
      {"blank lines skipped, lines trimmed",
       "[hosts]\n\n   \n\t1.2.3.4|a.b \t\r\n[/hosts]\n",
       "hosts",
       {"1.2.3.4|a.b"}},
      {"only the tag lines", "[self]\n[/self]\n", "self", kFail},
      {"name that does not occur", "[self]\nx|y|1\n[/self]\n", "files_normal", kFail},
      {"first of two sections",
       "[files_normal]\na|1|2\n[/files_normal]\n[files_normal]\nb|1|2\n"
       "[/files_normal]\n",
       "files_normal",
       {"a|1|2"}},
      {"lines outside sections never returned",
       "top\n[a]\nx\n[/a]\nbetween\n[b]\ny\n[/b]\nafter\n",
       "b",
       {"y"}},
      {"first content line FAIL reads as missing",
       "[self]\nFAIL\nx\n[/self]\n",
       "self",
       {"FAIL", "x"}},
      {"text after Ctrl-Z is not read", "[a]\nx\n[/a]\x1a[b]\ny\n[/b]\n", "b", kFail},
      {"Ctrl-Z inside a line ends the file there", "[a]\nx\x1ay\n[/a]\n", "a", kFail},
      {"CR alone is dropped, not a line end", "[a]\r\nx\ry\r\n[/a]\r\n", "a", {"xy"}},
      {"an unclosed section counts as missing", "[a]\nx\ny\n", "a", kFail},
      {"no line end after the closing tag", "[a]\nx\n[/a]", "a", {"x"}},
      {"control characters trimmed, inner bytes kept",
       std::string("[a]\n\x01 p\0q \x1f\n[/a]\n", 17),
       "a",
       {std::string("p\0q", 3)}},
      {"opening tag inside the section is content", "[a]\n[a]\n[/a]\n", "a", {"[a]"}},
      {"empty file", "", "a", kFail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Manifest(c.text).ReadSection(c.section), c.expected) << c.name;
  }
}

// Empty fields are dropped before the line is looked at, so Rev||57 gives 57, and Rev| has one
// field left that serves as both key and value and gives Rev. The key must match exactly: a blank
// after it or another case is another key. No match gives an empty string, not FAIL.
TEST_F(ManifestReading, ReadValueGivesTheLastFieldOfTheFirstLineWithTheKey) {
  struct Case {
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"Rev|57\n", "57"},
      {"Rev|x|57\n", "57"},
      {"Rev||57\n", "57"},
      {"Rev|\n", "Rev"},
      {"Rev\n", "Rev"},
      {"Rev |57\n", ""},
      {"rev|57\n", ""},
      {"Rev|1\nRev|2\n", "1"},
      {"|||\nRev|3\n", "3"},
      {"ModHosts|1\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Manifest("[settings]\n" + c.body + "[/settings]\n").ReadValue("settings", "Rev"),
              c.expected)
        << c.body;
  }
}

// An empty but closed first section ends the search, so a Rev in a second section of the same name
// is not found. Lines outside the section do not count either, even when they come first in the
// file.
TEST_F(ManifestReading, ReadValueSearchesOnlyTheFirstClosedSection) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"after the closing tag", "[settings]\nModHosts|0\n[/settings]\nRev|9\n", ""},
      {"in a second section", "[settings]\n[/settings]\n[settings]\nRev|9\n[/settings]\n", ""},
      {"unclosed section", "[settings]\nRev|9\n", ""},
      {"missing section", "[self]\nRev|9\n[/self]\n", ""},
      {"before any section", "Rev|9\n[settings]\nRev|4\n[/settings]\n", "4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Manifest(c.text).ReadValue("settings", "Rev"), c.expected) << c.name;
  }
}

TEST_F(ManifestReading, QueriesInAnyOrderGiveTheSameAnswers) {
  // The files section comes before the settings on purpose: the queries below go forward, back and
  // forward again, which a reader that only moved on through the file could not answer.
  ManifestReader manifest = Manifest(
      "[files_critical]\na\\b.dat|d41d8cd98f00b204e9800998ecf8427e|120\n[/files_critical]\n"
      "[settings]\nRev|7\nModHosts|1\n[/settings]\n");
  EXPECT_EQ(manifest.ReadValue("settings", "Rev"), "7");
  EXPECT_EQ(manifest.ReadValue("settings", "ModHosts"), "1");
  EXPECT_EQ(manifest.ReadSection("files_critical"),
            (Lines{"a\\b.dat|d41d8cd98f00b204e9800998ecf8427e|120"}));
  EXPECT_EQ(manifest.ReadValue("settings", "Rev"), "7");
}

// The reader's memory stays bounded whatever it is fed: lines up to the cap are read whole, and
// a longer line or a longer section refuses the manifest with its reason.
TEST_F(ManifestReading, LinesAndSectionsAreReadWholeUpToTheirCaps) {
  // Four below the cap leaves room for the four characters of "|d|1", so the line is exactly at
  // the cap and is read. With "|d|12" it is one character over and is refused.
  const std::string path(ManifestReader::kMaxLineLength - 4, 'p');
  EXPECT_EQ(Manifest("[self]\n" + path + "|d|1\n[/self]\n").ReadSection("self"),
            (Lines{path + "|d|1"}));
  try {
    Manifest("[self]\n" + path + "|d|12\n[/self]\n").ReadSection("self");
    ADD_FAILURE() << "a line past the cap was read";
  } catch (const ERunFailure& error) {
    // The message is held in Windows-1251, so it is converted before it is compared with the UTF-8
    // literal in this source.
    EXPECT_NE(Cp1251ToUtf8(error.what()).find("строка длиннее 16 КБ"), std::string::npos);
  }
  std::string many = "[files_normal]\n";
  // The loop runs through the cap itself and so writes one line more than a section may have.
  for (std::size_t i = 0; i <= ManifestReader::kMaxSectionLines; ++i) many += "f|d|1\n";
  ManifestReader manifest = Manifest(many + "[/files_normal]\n");
  try {
    manifest.ReadSection("files_normal");
    ADD_FAILURE() << "a section past the cap was read";
  } catch (const ERunFailure& error) {
    EXPECT_NE(Cp1251ToUtf8(error.what()).find("Раздел [files_normal] списка обновлений длиннее"),
              std::string::npos);
  }
  // The same reader is asked again after it threw: a refused section must not spoil the next
  // query. This manifest has no files_critical, so FAIL is the right answer here.
  EXPECT_EQ(manifest.ReadSection("files_critical"), Lines{"FAIL"});  // others read as before
}

// Making a reader for a missing file does not throw; the first read does. The error keeps an
// absent manifest apart from one that merely lacks the section, which would answer FAIL or an
// empty string.
TEST_F(ManifestReading, AMissingFileIsAnIOError) {
  ManifestReader manifest(Path("files.lst").string());
  EXPECT_THROW(manifest.ReadSection("self"), EInOutError);
  EXPECT_THROW(manifest.ReadValue("settings", "Rev"), EInOutError);
}

// A file line is its last three non-empty fields and a host line its last two, so extra fields in
// front are ignored. Neither parser judges what the fields say: a file line also reads as a host,
// with the digest as its address. The section a line came from has to decide which parser is used.
// A size that is no number leaves the entry standing without a size.
TEST(ManifestLines, FileAndHostLinesAreReadByTheirFieldsFromTheEnd) {
  struct Case {
    std::string line;
    std::optional<manifest::FileEntry> file;
    std::optional<manifest::HostEntry> host;
  };
  const std::string md5 = "d41d8cd98f00b204e9800998ecf8427e";
  const std::vector<Case> cases = {
      {"a\\b.dat|" + md5 + "|120", manifest::FileEntry{"a\\b.dat", md5, 120},
       manifest::HostEntry{md5, "120"}},
      {"x|a\\b.dat|" + md5 + "|120", manifest::FileEntry{"a\\b.dat", md5, 120},
       manifest::HostEntry{md5, "120"}},
      {"a.dat||" + md5 + "||120|", manifest::FileEntry{"a.dat", md5, 120},
       manifest::HostEntry{md5, "120"}},
      {"a.dat|" + md5 + "|12 kB", manifest::FileEntry{"a.dat", md5, std::nullopt},
       manifest::HostEntry{md5, "12 kB"}},
      {"10.0.0.1|login.example", std::nullopt, manifest::HostEntry{"10.0.0.1", "login.example"}},
      {"login.example", std::nullopt, std::nullopt},
      {"||", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<manifest::FileEntry> file = manifest::ParseFileLine(c.line);
    // Both sides must agree on whether there is an entry before the expected one is dereferenced
    // below, hence an assertion that stops the test.
    ASSERT_EQ(file.has_value(), c.file.has_value());
    if (file) {
      EXPECT_EQ(file->path, c.file->path);
      EXPECT_EQ(file->digest, c.file->digest);
      EXPECT_EQ(file->download_size, c.file->download_size);
    }
    const std::optional<manifest::HostEntry> host = manifest::ParseHostLine(c.line);
    ASSERT_EQ(host.has_value(), c.host.has_value());
    if (host) {
      EXPECT_EQ(host->Line(), c.host->Line());
    }
  }
}

TEST_F(ManifestReading, TheWrittenManifestReadsBackAsItWasMade) {
  const manifest::ManifestContent content{
      .revision = 42,
      .hosts = {{"10.0.0.1", "login.example"}},
      .self = manifest::FileEntry{"tolvane-updater", std::string(32, 'a'), 7},
      .critical_files = {{"system\\l2.exe", std::string(32, 'b'), 100}},
      .normal_files = {{"maps\\a.dat", std::string(32, 'c'), 200},
                       {"maps\\b.dat", std::string(32, 'd'), 300}}};
  const std::string text = manifest::ManifestText(content);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // every line ends in CR LF
  tolvane::ManifestReader reader = Manifest(text);
  EXPECT_EQ(reader.ReadValue("settings", "Rev"), "42");
  // The content sets no ModHosts itself; the writer derives it. It comes out as 1 here, with a
  // host listed, and as 0 for the bare manifest below.
  EXPECT_EQ(reader.ReadValue("settings", "ModHosts"), "1");
  EXPECT_EQ(reader.ReadSection("hosts"), (Lines{"10.0.0.1|login.example"}));
  EXPECT_EQ(reader.ReadSection("self"), (Lines{"tolvane-updater|" + std::string(32, 'a') + "|7"}));
  const std::vector<manifest::FileLine> normal = reader.ReadFiles("files_normal");
  ASSERT_EQ(normal.size(), 2u);
  EXPECT_EQ(normal[1].entry->path, "maps\\b.dat");
  EXPECT_EQ(normal[1].entry->download_size, 300);
  EXPECT_EQ(reader.ReadFiles("files_critical").size(), 1u);
  // ReadFiles gives an empty list for a missing section, where ReadSection would give the FAIL
  // line.
  EXPECT_TRUE(reader.ReadFiles("files_other").empty());

  tolvane::ManifestReader bare = Manifest(manifest::ManifestText({.revision = 1}));
  EXPECT_EQ(bare.ReadValue("settings", "ModHosts"), "0");
  EXPECT_EQ(bare.ReadSection("self"), kFail);
}

// A queue keeps where its lines are, not their text: each line reads again from its offset as the
// section gave it, whichever order the lines are asked in and however far apart they lie.
TEST_F(ManifestReading, AFilesLineReadsAgainFromWhereItBegins) {
  // The first lines are made so that their length in the file differs from their length once read:
  // blanks around the text, a bare LF with empty lines after it, and CRs that are dropped. An
  // offset added up from the cleaned lines would drift from the first of them on; it has to count
  // the raw bytes.
  std::string text = "[settings]\r\nRev|1\r\n[/settings]\r\n[files_normal]\r\n";
  text += " \t padded.dat|" + std::string(32, 'a') + "|1 \r\n";
  text += "bare\\lf.dat|" + std::string(32, 'b') + "|2\n\n\r\n";
  text += "cr\r in\r the\rmiddle.dat|" + std::string(32, 'c') + "|3\r\n";
  for (int i = 0; i < 3000; ++i) {  // 300 KB: lines past the reader's reach of its last one
    text += "filler\\" + std::string(80, 'f') + std::to_string(i) + "|" + std::string(32, 'd') +
            "|4\r\n";
  }
  // This line has 16039 characters, long enough to test a far jump onto a long line while still
  // within the line cap.
  text += std::string(16000, 'l') + ".dat|" + std::string(32, 'e') + "|5\r\n[/files_normal]\r\n";
  tolvane::ManifestReader reader = Manifest(text);
  std::vector<manifest::FileLine> lines;
  // The callback appends, so the lines end up in file order however many batches the section comes
  // in.
  reader.ReadFiles("files_normal", 100,
                   [&lines](std::size_t, std::vector<manifest::FileLine>&& batch) {
                     for (manifest::FileLine& line : batch) lines.push_back(std::move(line));
                   });
  // Three odd lines, 3000 fillers and the long one: index 0 is the padded line, 2 the one with
  // CRs, 3 to 3002 the fillers, 3003 the long one. The indices used below depend on this count.
  ASSERT_EQ(lines.size(), 3004u);
  // Compares the entries written out again, so blanks or CRs in the raw line make no difference.
  // An assertion that fails in here leaves only the lambda, and the loops go on to the next line.
  const auto read_again = [&](std::size_t i) {
    const std::optional<manifest::FileEntry> entry =
        manifest::ParseFileLine(reader.LineAt(lines[i].offset));
    ASSERT_TRUE(entry) << i;
    EXPECT_EQ(entry->Line(), lines[i].entry->Line()) << i;
  };
  EXPECT_EQ(lines[2].entry->path, "cr in themiddle.dat");
  for (std::size_t i = 0; i < lines.size(); ++i) read_again(i);
  // The index is tested before it is lowered, so the body sees 3003 down to 0 and an unsigned
  // index is never compared below zero.
  for (std::size_t i = lines.size(); i-- > 0;) read_again(i);
  // Jumps from end to start, to two neighbours in the middle, and out to both ends again, so
  // neither a forward nor a backward habit of reading is enough.
  for (const std::size_t i : {3003u, 0u, 1500u, 1501u, 1u, 3002u}) read_again(i);
  // An offset past the end of the file is an error, not an empty line that a caller could take for
  // a bad entry.
  EXPECT_THROW(reader.LineAt(static_cast<std::int64_t>(text.size()) + 10), EInOutError);
}

// A queued file's line read again where the scan found it; a manifest that changed under the run
// (a broken disk: the run holds it locked) fails the file with a reason that names files.lst.
TEST_F(ManifestReading, AQueuedFileIsReadAgainOrFailsNamingTheManifest) {
  const std::string line = "data\\a.dat|" + std::string(32, 'a') + "|7";
  const std::string manifest = "[files_normal]\r\n" + line + "\r\n[/files_normal]\r\n";
  // The first change turns size 7 into 70 at the same offset, so the line still parses and only a
  // comparison with what was queued shows the difference. The second leaves 7 bytes, while the
  // queued line began at byte 16.
  const struct {
    std::string name;
    std::string changed_to;  // empty: unchanged
  } cases[] = {
      {"unchanged", ""},
      {"another size at the line", "[files_normal]\r\n" + line + "0\r\n[/files_normal]\r\n"},
      {"cut before the line", "[files_"},
  };
  for (const auto& c : cases) {
    tolvane::ManifestReader reader = Manifest(manifest);
    // The queue goes back to the file through this reader, so the reader is declared first and
    // outlives it.
    tolvane::FileQueue queue(reader);
    reader.ReadFiles("files_normal", 10,
                     [&queue](std::size_t, std::vector<manifest::FileLine>&& batch) {
                       for (const manifest::FileLine& queued : batch) queue.Add(queued, {});
                     });
    ASSERT_EQ(queue.size(), 1u) << c.name;
    if (c.changed_to.empty()) {
      EXPECT_EQ(queue.Entry(0).Line(), line);
      continue;
    }
    // The file changes only after its line is queued; changed earlier, the scan would simply queue
    // the new text.
    WriteFile("files.lst", c.changed_to);
    try {
      queue.Entry(0);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const tolvane::ERunFailure& failure) {
      EXPECT_EQ(failure.reason.kind, tolvane::ReasonKind::kFileFailed) << c.name;
      // The reason names the manifest and not data\a.dat, since it is the list that could not be
      // relied on.
      EXPECT_EQ(failure.reason.subject, "files.lst") << c.name;
    }
  }
}

}  // namespace
}  // namespace tolvane
