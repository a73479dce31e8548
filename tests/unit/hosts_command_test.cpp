#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/hosts_rights.h"
#include "support/sandbox.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

std::string SingleQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The arguments sh makes of `command_line` (what follows "sudo "), one by one.
std::vector<std::string> AsTheShellReadsIt(const std::string& command_line) {
  const std::string script = "set -- " + command_line + "; printf '%s\\n' \"$@\"";
  std::FILE* shell = ::popen(("/bin/sh -c " + SingleQuoted(script)).c_str(), "r");
  if (shell == nullptr) return {};
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) {
    output.append(buffer, got);
  }
  ::pclose(shell);
  std::vector<std::string> arguments;
  for (std::size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    arguments.push_back(output.substr(at, end - at));
  }
  return arguments;
}

// The command pastes into a shell as it is: whatever the program's and the folders' names hold,
// the shell hands tolvane-sync exactly those names.
TEST(HostsCommand, PastesIntoAShellAsItIs) {
  struct Case {
    std::string program;
    std::string game;
    std::string hosts;
  };
  const Case cases[] = {
      {"/usr/bin/tolvane-sync", "/home/p/game", ""},
      {"/opt/Tolvane Updater/tolvane-sync", "/home/p/My Games/Tolvane", ""},
      {"/opt/it's/tolvane-sync", "/home/p/'quoted' and \"double\"", "/tmp/it's hosts"},
      {"/home/игрок/Толване/tolvane-sync", "/home/игрок/Игры/Толване Интерлюдия", "/etc"},
      {"/home/p/$HOME `x` \\n/tolvane-sync", "/home/p/a;b&c|d*", ""},
  };
  for (const Case& c : cases) {
    const std::string command = Cp1251ToUtf8(HostsCommandText(c.program, c.game, c.hosts));
    ASSERT_EQ(command.rfind("sudo ", 0), 0u) << command;
    std::vector<std::string> expected = {c.program, "--hosts-only", "--dir", c.game};
    if (!c.hosts.empty()) expected.insert(expected.end(), {"--hosts-dir", c.hosts});
    EXPECT_EQ(AsTheShellReadsIt(command.substr(5)), expected) << command;
  }
  EXPECT_EQ(Cp1251ToUtf8(HostsCommandText("/opt/t s/tolvane-sync", "/home/игрок/it's")),
            "sudo '/opt/t s/tolvane-sync' --hosts-only --dir '/home/игрок/it'\\''s'");
}

class HostsProgram : public testing::Sandbox {
 protected:
  void TearDown() override {
    ::setenv("PATH", path_.c_str(), 1);
    Sandbox::TearDown();
  }
  const std::string path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
};

// The program named is one that is there: the launcher's folder holds none (this test's does
// not either), so the search path's, and none at all gives no command to fail.
TEST_F(HostsProgram, TheCommandNamesATolvaneSyncThatIsThereOrNone) {
  WriteFile("bin/tolvane-sync", "#!/bin/sh\n");
  fs::permissions(Path("bin/tolvane-sync"), fs::perms::owner_all);
  WriteFile("other/tolvane-sync", "not a program");
  ::setenv("PATH", (Path("other").string() + ":" + Path("bin").string()).c_str(), 1);
  EXPECT_EQ(SyncProgramForHosts(), Path("bin/tolvane-sync").string());
  EXPECT_EQ(HostsCommandFor("/g"), HostsCommandText(Path("bin/tolvane-sync").string(), "/g"));
  ::setenv("PATH", Path("other").string().c_str(), 1);
  EXPECT_EQ(SyncProgramForHosts(), "");
  EXPECT_EQ(HostsCommandFor("/g"), "");
}

}  // namespace
}  // namespace tolvane
