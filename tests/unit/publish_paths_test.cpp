/*
 * Checks, by tables of inputs and exact results, how names are handled when a tree is published
 * and served: which paths a glob takes in, how a UTF-8 path becomes its manifest and served
 * spellings or is refused with a reason, and which content type a file gets. ContentTypeOf is
 * tried by name alone and with a stream of the content, which may add a charset. The tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "publish/serve/content_type.h"
#include "publish/tree/glob.h"
#include "publish/tree/manifest_path.h"

namespace tolvane::publish {
namespace {

TEST(GlobMatch, StarStaysInAFolderAndDoubleStarCrossesFolders) {
  struct Case {
    std::string pattern;
    std::string path;
    bool matches;
  };
  const Case cases[] = {
      {"system/*", "system/l2.exe", true},
      {"system/*", "system/sub/l2.exe", false},
      {"system/**", "system/sub/l2.exe", true},
      {"**/*.dll", "a/b/c.dll", true},
      {"**/*.dll", "c.dll", true},
      {"*.dll", "a/c.dll", false},
      {"l?.exe", "l2.exe", true},
      {"l?.exe", "l/.exe", false},
      {"system/l2.exe", "system/l2.exe", true},
      {"system/l2.exe", "system/l2.exe2", false},
      {"*", "", true},
      {"", "x", false},
      {"**", "any/thing/at/all", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobMatch(c.pattern, c.path), c.matches) << c.pattern << " ~ " << c.path;
  }
}

TEST(ManifestPath, NamesFilesInWindows1251WithBackslashes) {
  std::string reason;
  // The literal is UTF-8 and the result has one byte a letter: the 20 bytes of Сохранения become
  // 10. Only the separator differs between the two spellings.
  const auto path = ToManifestPath("Сохранения/файл 1.dat", reason);
  ASSERT_TRUE(path) << reason;
  EXPECT_EQ(path->manifest, "\xd1\xee\xf5\xf0\xe0\xed\xe5\xed\xe8\xff\\\xf4\xe0\xe9\xeb 1.dat");
  EXPECT_EQ(path->served, "\xd1\xee\xf5\xf0\xe0\xed\xe5\xed\xe8\xff/\xf4\xe0\xe9\xeb 1.dat");
}

TEST(ManifestPath, RefusesWhatTheLauncherWouldPassOverOrMisread) {
  struct Case {
    std::string relative;
    std::string reason;
  };
  const Case cases[] = {
      {"a|b.dat", "\"|\" in the name"},
      {"c:d.dat", "\":\" in the name"},
      {"a\\b.dat", "\"\\\" in the name"},
      {"a/../b.dat", "\"..\" in the path"},
      {"/etc/hosts", "absolute path"},
      {" lead.dat", "name begins with a blank"},
      {"tab\there.dat", "control character in the name"},
      {"日本.dat", "name has characters that Windows-1251 cannot hold"},
  };
  for (const Case& c : cases) {
    // A fresh string for each row, so that the text of an earlier refusal cannot pass for this
    // one's.
    std::string reason;
    EXPECT_FALSE(ToManifestPath(c.relative, reason)) << c.relative;
    EXPECT_EQ(reason, c.reason) << c.relative;
  }
}

// A news page served for a trial shows as a page, with its styles and pictures; the tree's files
// stay downloads.
TEST(ContentTypeOf, PagesAndTheirPartsAreShownAndAnythingElseIsADownload) {
  // The last extension decides, in capitals or not: l2.exe.bz2 goes by .bz2.
  const std::pair<const char*, const char*> cases[] = {
      {"news/index.html", "text/html"},
      {"NEWS.HTM", "text/html"},
      {"style.css", "text/css"},
      {"app.js", "text/javascript"},
      {"logo.png", "image/png"},
      {"photo.JPG", "image/jpeg"},
      {"readme.txt", "text/plain"},
      {"system/l2.exe.bz2", "application/octet-stream"},
      {"files.lst.bz2", "application/octet-stream"},
      {"noext", "application/octet-stream"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(ContentTypeOf(file), type) << file;
}

// A text in UTF-8 beyond ASCII is said to be UTF-8, so that a page without its own charset does not
// show its Russian as gibberish; anything else keeps its plain type.
TEST(ContentTypeOf, ATextInUtf8SaysSo) {
  // Puts the first byte of a two-byte letter last in the sample and its second byte just past it,
  // so a check that wanted whole letters would deny that the text is UTF-8.
  const std::string cut_in_a_letter = std::string(kCharsetSample - 1, 'a') + "\xD0\x9D";
  const struct {
    const char* file;
    std::string content;
    const char* type;
  } cases[] = {
      {"news.html", "<p>Новости</p>", "text/html; charset=utf-8"},
      {"news.html", "<p>news</p>", "text/html"},
      {"news.html", "<meta charset=windows-1251><p>\xCD\xEE\xE2\xEE\xF1\xF2\xE8</p>", "text/html"},
      {"news.html", cut_in_a_letter, "text/html; charset=utf-8"},  // a letter cut by the sample
      {"style.css", "a::after{content:'→'}", "text/css; charset=utf-8"},
      {"broken.txt", "\xD0\x9D\xD0", "text/plain; charset=utf-8"},  // a letter cut by the end
      {"broken.txt", "\xD0z", "text/plain"},
      {"overlong.txt", "\xC0\xAF", "text/plain"},
      {"logo.png", "\xD0\x9D", "image/png"},
  };
  for (const auto& c : cases) {
    std::istringstream content(c.content);
    EXPECT_EQ(ContentTypeOf(c.file, content), c.type) << c.file << ": " << c.content.size();
  }
}

}  // namespace
}  // namespace tolvane::publish
