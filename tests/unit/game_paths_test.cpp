#include "manifest/game_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "util/cp1251.h"

namespace tolvane {
namespace {

// The install works on two files at once only when no system could take them for one file, or one
// for a work file (.bz2, .tolvane-new) of the other.
TEST(GamePaths, FilesThatAnySystemMayTakeForOneAreKeptApart) {
  struct Case {
    const char* a;
    const char* b;
    bool shared;
  };
  const Case cases[] = {
      {"data\\a.dat", "data\\a.dat", true},
      {"Data\\A.DAT", "data\\a.dat", true},
      {"data/a.dat", "data\\a.dat", true},
      {"data\\\\.\\a.dat", "data\\a.dat", true},
      {"Файл.dat", "файл.DAT", true},
      {"Ёлка", "ёлка", true},
      {"a.dat.bz2", "a.dat", true},
      {"A.dat", "a.DAT.tolvane-new", true},
      {"data\\a.dat", "data\\b.dat", false},
      {"a.dat.bz2", "a.dat.tolvane-new", false},
      {"a.dat", "a.dat.bz2.old", false},
      {"data\\a.dat", "a.dat", false},
      {"файл", "фаил", false},
  };
  for (const Case& c : cases) {
    const std::string a = Utf8ToCp1251(c.a);
    const std::string b = Utf8ToCp1251(c.b);
    EXPECT_EQ(MayShareFiles(a, b), c.shared) << c.a << " / " << c.b;
    EXPECT_EQ(MayShareFiles(b, a), c.shared) << c.b << " / " << c.a;
  }
}

// Only names a download could have are kept: that is all a scan asks about, and a manifest of a
// million files costs next to nothing.
TEST(GamePaths, ListedDownloadNamesAreFoundUnderAnyCaseAndSlash) {
  ListedFiles listed;
  listed.Add(manifest::ParseFileLines(
      {"Data\\Pack.bz2|" + std::string(32, '0') + "|10", "broken line", "ok.dat|x|5"}));
  EXPECT_TRUE(listed.Contains("data/pack.BZ2"));
  EXPECT_FALSE(listed.Contains("ok.dat"));
  EXPECT_FALSE(listed.Contains("data\\pack"));
  EXPECT_FALSE(listed.Contains("broken line"));
}

}  // namespace
}  // namespace tolvane
