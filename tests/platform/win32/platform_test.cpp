// What only the Win32 backends do: Update.bat, the hosts file under the Windows directory, the
// desktop shell link. Tests that change the system's own files
// run only where TOLVANE_TEST_SYSTEM_FILES is set: in the throw-away wine prefix of the test run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/hosts.h"
#include "platform/process.h"
#include "run/hosts_step.h"
#include "run/update_script.h"
#include "support/sandbox.h"
#include "support/stand_in_script.h"
#include "support/worker_harness.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Only the variable's presence counts: a value of 0 allows the changes just as 1 does.
bool MayChangeSystemFiles() { return std::getenv("TOLVANE_TEST_SYSTEM_FILES") != nullptr; }

std::string Windows() {
  const char* folder = std::getenv("SystemRoot");
  return folder != nullptr ? folder : "C:\\windows";
}

// Shell links hold their strings in ANSI or in UTF-16; `text` is ASCII.
bool HoldsText(const std::string& bytes, const std::string& text) {
  std::string wide;
  // The braces build a two-character string, the letter and a zero byte, which is how UTF-16LE
  // stores ASCII: "ab" becomes 61 00 62 00. With parentheses the letter would be taken as a repeat
  // count.
  for (char c : text) wide += std::string{c, '\0'};
  return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

class Win32Platform : public testing::Sandbox {};

// Lines of a batch file, each ended with CR LF.
std::string Batch(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(Win32Platform, UpdateBatIsWrittenLineForLine) {
  EnterSandbox();
  const std::string folder = Root();
  // The presence of U.exe.New selects the longer script, with the delete and rename steps; its
  // content plays no part in the expected text.
  WriteFile("U.exe.New", "new");
  WriteUpdateScript("U.exe");
  // The order matters on Windows: a running program's file cannot be deleted, so taskkill and a
  // pause come first. Three pings go out a second apart, which gives about two seconds. The old
  // U.exe goes before the rename, since rename does not replace an existing file.
  EXPECT_EQ(ReadFile("Update.bat"), Batch({
                                        "@echo off",
                                        "taskkill /IM U.exe /F",
                                        "ping 127.0.0.1 -n 3 > nul",
                                        "del \"" + folder + "\\files.lst\"",
                                        "del \"" + folder + "\\U.exe\"",
                                        "rename U.exe.New U.exe",
                                        "start U.exe",
                                        "del \"Update.bat\"",
                                    }));
  fs::remove(Path("U.exe.New"));
  WriteUpdateScript("U.exe");
  // The whole file is compared, so this also shows that the shorter script replaced the longer one
  // with nothing left over at its end.
  EXPECT_EQ(ReadFile("Update.bat"), Batch({
                                        "@echo off",
                                        "taskkill /IM U.exe /F",
                                        "ping 127.0.0.1 -n 3 > nul",
                                        "start U.exe",
                                        "del \"Update.bat\"",
                                    }));
}

TEST_F(Win32Platform, TheHostsFolderIsUnderTheWindowsDirectory) {
  const auto folder = platform::HostsFolder();
  ASSERT_TRUE(folder.has_value());
  // Compares the folders on disk rather than their spelling, so letter case and slash direction do
  // not matter. Both paths must exist, or the call throws.
  EXPECT_TRUE(fs::equivalent(*folder, fs::path(Windows()) / "system32" / "drivers" / "etc"));
}

// The system's hosts file, put back as it was afterwards.
class SystemHostsFile : public testing::Sandbox {
 protected:
  void SetUp() override {
    // GoogleTest still calls TearDown after a skip here, so TearDown repeats this check; otherwise
    // it would delete a hosts file that was never saved.
    if (!MayChangeSystemFiles()) GTEST_SKIP() << "not in a throw-away wine prefix";
    Sandbox::SetUp();
    folder_ = fs::path(Windows()) / "system32" / "drivers" / "etc";
    fs::create_directories(folder_);
    had_hosts_ = fs::exists(folder_ / "hosts");
    if (had_hosts_) fs::copy_file(folder_ / "hosts", Path("hosts.saved"));
  }
  void TearDown() override {
    if (!MayChangeSystemFiles()) return;
    fs::remove(folder_ / "hosts.msn");
    // The tested file is removed first because copy_file without options fails when its target
    // exists. The copy back must precede Sandbox::TearDown, as the saved file lies in the sandbox.
    fs::remove(folder_ / "hosts");
    if (had_hosts_) fs::copy_file(Path("hosts.saved"), folder_ / "hosts");
    Sandbox::TearDown();
  }
  void Write(const char* name, const std::string& content) {
    // Binary mode keeps a bare LF from becoming CR LF on disk, which the line-end checks depend
    // on. The temporary stream closes at the end of the statement, so the content is written out
    // before the next step.
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  std::string Read(const char* name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Lines EditHosts(const Lines& entries) {
    testing::RecordingView view;
    const auto error = testing::RunOnWorker(
        view, [&](testing::ScriptedWorker& worker) { EditHostsFile(worker, entries); });
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(testing::ErrorText(error), "");
    return view.lines;
  }

  fs::path folder_;
  // While false, TearDown leaves no hosts file behind, as there was none to put back.
  bool had_hosts_ = false;
};

const std::string kAdded =
    "#-------- Added by Tolvane Updater --------\r\n10.0.0.1\tlogin.example\r\n"
    "#-----------------\r\n";

TEST_F(SystemHostsFile, TheHostsFileIsPatchedUnlessHostsMsnIsThere) {
  Write("hosts", "127.0.0.1 localhost\n");
  EditHosts({"10.0.0.1|login.example"});
  // The existing line went in with LF and comes back with CR LF: the edit rewrites the line ends
  // of the whole file as well as adding the block.
  EXPECT_EQ(Read("hosts"), "127.0.0.1 localhost\r\n" + kAdded);

  Write("hosts", "127.0.0.1 localhost\n");
  // An empty hosts.msn is enough to redirect the edit. The block then lands there, and hosts keeps
  // its bare LF, which shows it was not rewritten at all.
  Write("hosts.msn", "");
  EditHosts({"10.0.0.1|login.example"});
  EXPECT_EQ(Read("hosts.msn"), kAdded);
  EXPECT_EQ(Read("hosts"), "127.0.0.1 localhost\n");
}

// What keeps a program from starting is told before anything is started.
TEST_F(Win32Platform, AProgramThatCannotStartSaysWhy) {
  using Cause = platform::StartFailure::Cause;
  // Creates client as well, so missing.exe is absent from an existing folder, while the l2.exe
  // case lacks the folder itself. Both must give kMissing.
  fs::create_directories(Path("client/folder"));
  struct Case {
    const char* program;
    Cause cause;
  };
  for (const Case& c :
       {Case{"client\\missing.exe", Cause::kMissing}, Case{"missing\\l2.exe", Cause::kMissing},
        Case{"client\\folder", Cause::kFolder}}) {
    const std::string program = Root() + "\\" + c.program;
    // The working folder is everything before the last backslash: for client\folder under the root
    // it is the root's client.
    const auto failure = platform::StartProgram(program, program.substr(0, program.rfind('\\')));
    ASSERT_TRUE(failure) << c.program;
    EXPECT_EQ(failure->cause, c.cause) << c.program;
  }
}

TEST_F(Win32Platform, TheDesktopShortcutIsAShellLinkToThisProgram) {
  if (!MayChangeSystemFiles()) GTEST_SKIP() << "not in a throw-away wine prefix";
  const fs::path desktop = fs::path(std::getenv("USERPROFILE")) / "Desktop";
  const fs::path link = desktop / "Tolvane Test.lnk";
  ASSERT_FALSE(platform::CreateDesktopShortcut({.name = "Tolvane Test",
                                                .working_folder = Root(),
                                                .description = "Tolvane Interlude",
                                                .icon_name = "tolvane-updater.svg",
                                                .icon = "<svg/>"}));
  ASSERT_TRUE(fs::exists(link));
  std::ifstream in(link, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Windows refuses to delete a file that this stream still holds open. The link is removed before
  // the checks on its bytes, so a failed assertion there does not leave it on the desktop.
  in.close();
  fs::remove(link);
  ASSERT_GE(bytes.size(), 4u);
  // The length is given because the literal holds zero bytes and would otherwise end after the L.
  // Read as a little-endian number, the four bytes are 0x4C, or 76.
  EXPECT_EQ(bytes.substr(0, 4), std::string("L\0\0\0", 4));  // a shell link's header size
  EXPECT_TRUE(HoldsText(bytes, Root())) << "working folder";
  EXPECT_TRUE(HoldsText(bytes, "Tolvane Interlude")) << "description";
  // LinkFlags (at 20) with HasIconLocation (0x40): the icon is the program's own.
  ASSERT_GE(bytes.size(), 24u);
  // The flags are little-endian, so their lowest byte, the one at 20, holds the 0x40 bit.
  EXPECT_NE(static_cast<unsigned char>(bytes[20]) & 0x40, 0) << "no icon location";
  EXPECT_TRUE(HoldsText(bytes, fs::path(platform::OwnExecutablePath()).filename().string()))
      << "the icon's program";
}

}  // namespace
}  // namespace tolvane
