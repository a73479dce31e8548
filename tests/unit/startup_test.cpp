#include "launcher/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "util/cp1251.h"
#include "util/errors.h"
#include "util/stream.h"

namespace tolvane {
namespace {

TEST(UpdaterVersion, TheAnnouncedTextMustOccurInTheLocalLines) {
  struct Case {
    std::string remote;
    std::string local_file;
    bool current;
  };
  const Case cases[] = {
      {"2.0.3", "2.0.3\r\n", true},
      {"2.0.3\r\n", "2.0.3\r\n", true},
      {"2.0.3\r\n", "2.0.3\n", true},  // the local text is always CR LF
      {"2.0.3", "1.0\r\n2.0.3\r\n", true},
      {"2.0.4", "2.0.3\r\n", false},
      {"", "2.0.3\r\n", false},         // an empty announcement never counts
      {"2.0.3\n", "2.0.3\r\n", false},  // a bare LF never matches the CR LF text
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    std::string line;
    for (const char ch : c.local_file) {
      if (ch == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    EXPECT_EQ(UpdaterIsCurrent(c.remote, LocalVersionText(lines)), c.current) << c.remote;
  }
}

class VersionFile : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    EnterSandbox();
  }
};

TEST_F(VersionFile, LinesEndAtCrLfOrCrLf) {
  WriteFile("version.txt", "1.2\r2.0\n3\r\n\r\nlast");
  EXPECT_EQ(ReadVersionLines(), (std::vector<std::string>{"1.2", "2.0", "3", "", "last"}));
  EXPECT_EQ(Cp1251ToUtf8(VersionLabel(ReadVersionLines())), "Версия: 1.2");
}

TEST_F(VersionFile, AMissingOrEmptyFileIsTheErrorOfTheLabel) {
  try {
    ReadVersionLines();
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"version.txt\". " + testing::NoSuchFileText());
  }
  WriteFile("version.txt", "");
  EXPECT_THROW(VersionLabel(ReadVersionLines()), EListError);
}

}  // namespace
}  // namespace tolvane
