// What only the POSIX backends do: the shell script that swaps the updater, the desktop entry,
// programs started by their executable bit, the hosts file's permissions and owner, and files
// made anew where a link was planted, a download's partial file removed when it cannot be
// written, the parallel decoder against the bzip2 program, and the cores this process may use.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bzip2/bzip2_decoder.h"
#include "hosts/hosts_file.h"
#include "launcher/desktop_shortcut.h"
#include "platform/desktop.h"
#include "platform/file_handle.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/posix/user_dirs_posix.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "run/run_downloads.h"
#include "run/update_script.h"
#include "support/bzip2_data.h"
#include "support/minisign_signer.h"
#include "support/sandbox.h"
#include "support/stand_in_script.h"
#include "support/test_server.h"
#include "support/worker_harness.h"
#include "trust/minisign.h"
#include "trust/trusted_comment.h"
#include "util/file_io.h"
#include "util/local_path.h"
#include "util/run_program.h"
#include "util/stream.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class PosixPlatform : public testing::Sandbox {};

// An environment variable set (or unset) for one scope, as it was afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    Set(value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { Set(before_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> before_;
};

TEST_F(PosixPlatform, TheScriptEndsThisProcessSwapsTheFilesAndStartsTheNewCopy) {
  EnterSandbox();
  WriteFile("U.exe.New", "new");
  WriteUpdateScript("U.exe");
  const std::string pid = std::to_string(::getpid());
  const std::string kill = "[ \"$(readlink /proc/" + pid + "/exe)\" = '" +
                           fs::read_symlink("/proc/self/exe").string() + "' ] && kill -9 " + pid;
  const std::string folder = "'" + Root() + "'";
  const std::string file = "'" + Root() + "/U.exe'";
  EXPECT_EQ(ReadFile("Update.sh"),
            "#!/bin/sh\ncd " + folder + " || exit 1\n" + kill + " 2>/dev/null\nsleep 2\nrm -f '" +
                Root() + "/files.lst'\nmv -f '" + Root() + "/U.exe.New' " + file + "\nchmod +x " +
                file + "\nsetsid " + file + " >/dev/null 2>&1 </dev/null &\nrm -f '" + Root() +
                "/Update.sh'\n");
  fs::remove(Path("U.exe.New"));
  WriteUpdateScript("it's.exe");
  EXPECT_EQ(ReadFile("Update.sh"), "#!/bin/sh\ncd " + folder + " || exit 1\n" + kill +
                                       " 2>/dev/null\nsleep 2\nsetsid '" + Root() +
                                       "/it'\\''s.exe' >/dev/null 2>&1 </dev/null &\nrm -f '" +
                                       Root() + "/Update.sh'\n");
}

// Whatever stands under the name of a file that is written (a link to a file elsewhere, a link to
// nothing yet, a hard link, a pipe) is replaced, or for the lock only opened; nothing is written
// through it, no file is made elsewhere, and no pipe holds the writer.
TEST_F(PosixPlatform, AWrittenFileReplacesALinkOrPipeUnderItsNameAndNeverWritesThroughIt) {
  struct Plant {
    std::string name;
    void (*make)(const fs::path& victim, const fs::path& name);
  };
  const Plant plants[] = {
      {"symbolic link", [](const fs::path& v, const fs::path& n) { fs::create_symlink(v, n); }},
      {"dangling link",
       [](const fs::path& v, const fs::path& n) { fs::create_symlink(v.string() + ".new", n); }},
      {"hard link", [](const fs::path& v, const fs::path& n) { fs::create_hard_link(v, n); }},
      {"pipe", [](const fs::path&, const fs::path& n) { ::mkfifo(n.c_str(), 0644); }},
  };
  struct Writer {
    std::string name;
    std::string planted_at;  // relative to "work"
    std::function<void(const std::string& work)> write;
    std::string written;  // what "work" holds afterwards
  };
  const auto append = [](const std::string& work) {
    platform::FileHandle file;
    ASSERT_EQ(file.Open(work, platform::FileHandle::Access::kAppend), 0);
    file.Write("copied", 6);
  };
  const Writer writers[] = {
      {"created", "",
       [](const std::string& work) {
         TFileStream(work, TFileStream::Access::kCreate).WriteBuffer("copied", 6);
       },
       "copied"},
      {"copied onto", "",
       [&](const std::string& work) {
         EXPECT_TRUE(platform::CopyFileOnto(Path("source").string(), work));
       },
       "copied"},
      {"written whole", "",
       [](const std::string& work) { EXPECT_TRUE(WriteWholeFile(work, "copied")); }, "copied"},
      {"replaced through its .tmp", ".tmp",
       [](const std::string& work) { EXPECT_TRUE(ReplaceFileContent(work, "copied")); }, "copied"},
      {"appended to", "", append, "copied"},
      {"locked", "",
       [](const std::string& work) {
         platform::FileLock lock;
         EXPECT_EQ(lock.TryLock(work), 0);
       },
       ""},
  };
  WriteFile("source", "copied");
  for (const Plant& plant : plants) {
    for (const Writer& writer : writers) {
      const std::string what = plant.name + ", " + writer.name;
      WriteFile("outside/victim", "precious");
      fs::remove(Path("work"));
      fs::remove(Path("work.tmp"));
      plant.make(Path("outside/victim"), Path("work" + writer.planted_at));
      writer.write(Path("work").string());
      EXPECT_EQ(ReadFile("outside/victim"), "precious") << what;
      EXPECT_FALSE(fs::exists(Path("outside/victim.new"))) << what;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("work")))) << what;
      EXPECT_EQ(ReadFile("work"), writer.written) << what;
    }
  }
}

// A file that is only read is read when it is a regular file, and refused at once when a pipe
// stands under its name (a planted resume record would otherwise hold the run for ever).
TEST_F(PosixPlatform, AReadRefusesAPipeAtOnce) {
  ASSERT_EQ(::mkfifo(Path("record").c_str(), 0644), 0);
  std::string text;
  EXPECT_FALSE(ReadWholeFile(Path("record").string(), text));
  EXPECT_THROW(TFileStream(Path("record").string(), TFileStream::Access::kRead), EFOpenError);
  WriteFile("record.txt", "read");
  EXPECT_TRUE(ReadWholeFile(Path("record.txt").string(), text));
  EXPECT_EQ(text, "read");
}

// The scan's reader, which opens each file from its open folder, answers for every kind of name as
// the reader by whole paths does, also when the files come from one folder, another, and back.
TEST_F(PosixPlatform, TheFolderReaderReadsWhatTheWholePathGives) {
  WriteFile("a/one", "first");
  WriteFile("a/two", "");
  WriteFile("b/three", std::string(300000, 'x'));  // past one buffer
  ASSERT_EQ(::mkfifo(Path("a/pipe").c_str(), 0644), 0);
  fs::create_directories(Path("a/folder"));
  const auto read = [](auto&& reader, const std::string& path) {
    std::string content;
    const bool whole = reader(path, [&content](const std::uint8_t* bytes, std::size_t size) {
      content.append(reinterpret_cast<const char*>(bytes), size);
    });
    return std::make_pair(whole, content);
  };
  platform::FolderReader folders;
  for (const char* name : {"a/one", "a/two", "b/three", "a/missing", "a/pipe", "a/folder",
                           "none/one", "a/one", "b/three"}) {
    const std::string path = Path(name).string();
    const auto by_folder =
        read([&folders](const std::string& p,
                        const platform::ReadConsumer& c) { return folders.ReadSequentially(p, c); },
             path);
    const auto by_path = read(platform::ReadFileSequentially, path);
    EXPECT_EQ(by_folder, by_path) << name;
  }
}

// A download whose file cannot be written on (a full disk; here the process's file size limit,
// which fails writes the same way) removes what it wrote before the error goes on.
TEST_F(PosixPlatform, ADownloadThatCannotBeWrittenRemovesItsPartialFile) {
  WriteFile("www/big.bin", testing::MixedBytes(300000));
  testing::TestServer server(Path("www"));
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  testing::RecordingView view;
  const std::string error =
      testing::ErrorText(testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
        FetchToFile(worker, server.Url("/big.bin"), Path("big.bin.bz2").string()).stored;
      }));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(error.find("Stream write error"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(Path("big.bin.bz2")));
}

// The decoder's output is what bzip2 itself makes of the file.
TEST_F(PosixPlatform, TheParallelDecoderAgreesWithTheBzip2Program) {
  const std::string data = testing::MixedBytes(2000000) + std::string(100000, '\0');
  WriteFile("data", data);
  ASSERT_EQ(std::system(("bzip2 -9 -k '" + Path("data").string() + "'").c_str()), 0);
  const std::string compressed = ReadFile("data.bz2");
  WriteFile("data", "");
  ASSERT_EQ(std::system(
                ("bzip2 -dc '" + Path("data.bz2").string() + "' > '" + Path("data").string() + "'")
                    .c_str()),
            0);
  const std::string by_bzip2 = ReadFile("data");
  EXPECT_EQ(by_bzip2, data);
  TFileStream source(Path("data.bz2").string(), TFileStream::Access::kRead);
  Bzip2Decoder decoder(source, {.jobs = 2, .min_parallel_size = 0});
  std::string ours;
  std::vector<char> buffer(65536);
  for (std::int32_t n; (n = decoder.Read(buffer.data(), 65536)) > 0;) ours.append(buffer.data(), n);
  EXPECT_TRUE(ours == by_bzip2);
  EXPECT_EQ(decoder.Consumed(), static_cast<std::int64_t>(compressed.size()));
}

// A player's process held to one processor (taskset, a container's cpuset) runs one thread of work
// per core it has, not one per core of the machine.
TEST_F(PosixPlatform, UsableCoresAreThoseTheProcessMayRunOn) {
  unsigned seen = 0;
  std::thread held([&seen] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    seen = platform::UsableCores();
  });
  held.join();
  EXPECT_EQ(seen, 1u);
  EXPECT_GE(platform::UsableCores(), 1u);
}

// The desktop's environment of a test: HOME, the user's folders and the icon's place in the
// sandbox, as they were afterwards.
class DesktopSandbox : public PosixPlatform {
 protected:
  void SetUp() override {
    PosixPlatform::SetUp();
    home_.emplace("HOME", Root());
  }
  void TearDown() override {
    home_.reset();
    PosixPlatform::TearDown();
  }
  std::optional<ScopedVariable> home_;
  ScopedVariable config_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedVariable data_{"XDG_DATA_HOME", std::nullopt};
  ScopedVariable desktop_{"XDG_DESKTOP_DIR", std::nullopt};
  // No gio: the user's own store of file marks is not the tests' to write.
  ScopedVariable path_{"PATH", std::string("/nonexistent")};

  static platform::Shortcut Tolvane(const std::string& folder) {
    return {.name = "Tolvane",
            .working_folder = folder,
            .description = "Tolvane Interlude",
            .icon_name = "tolvane-updater.svg",
            .icon = "<svg/>"};
  }
  std::string Line(const std::string& entry, const std::string& key) {
    const std::size_t at = entry.find("\n" + key + "=");
    if (at == std::string::npos) return "(no " + key + ")";
    const std::size_t begin = at + key.size() + 2;
    return entry.substr(begin, entry.find('\n', begin) - begin);
  }
};

TEST_F(DesktopSandbox, TheShortcutStartsTheLauncherInTheGameFolderWithItsIcon) {
  fs::create_directories(Path("Рабочий стол"));
  WriteFile(".config/user-dirs.dirs",
            "# This file is written by xdg-user-dirs-update\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\nXDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
  ASSERT_FALSE(platform::CreateDesktopShortcut(Tolvane("/games/l2 \"x\"/")));
  const std::string entry = ReadFile("Рабочий стол/Tolvane.desktop");
  EXPECT_EQ(Line(entry, "Name"), "Tolvane");
  EXPECT_EQ(Line(entry, "Comment"), "Tolvane Interlude");
  EXPECT_EQ(Line(entry, "Path"), "/games/l2 \"x\"/");
  EXPECT_EQ(Line(entry, "Exec").substr(0, 1), "\"") << entry;
  const std::string icon = Line(entry, "Icon");
  EXPECT_EQ(icon, Path(".local/share/icons/hicolor/scalable/apps/tolvane-updater.svg").string());
  EXPECT_EQ(ReadFile(".local/share/icons/hicolor/scalable/apps/tolvane-updater.svg"), "<svg/>");
  struct stat info {};
  ASSERT_EQ(::stat(Path("Рабочий стол/Tolvane.desktop").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u) << "desktops start only an executable entry";
  EXPECT_FALSE(fs::exists(Path("Desktop")));
}

TEST_F(DesktopSandbox, EachWayOfNamingTheDesktopIsFollowedOrItsFailureToldWithThePath) {
  using Cause = platform::ShortcutFailure::Cause;
  struct Case {
    const char* name;
    std::string user_dirs;  // empty: no file
    const char* config_home;
    const char* desktop_env;
    const char* made_folder;  // made before, empty: none
    std::optional<Cause> failure;
    std::string where;  // the shortcut's folder, or the failure's path
  };
  const std::string root = Root();
  const Case cases[] = {
      {"no file: ~/Desktop", "", nullptr, nullptr, "Desktop", std::nullopt, root + "/Desktop"},
      {"no file and no ~/Desktop", "", nullptr, nullptr, "", Cause::kNoFolder, root + "/Desktop"},
      {"a folder of its own", "XDG_DESKTOP_DIR=\"" + root + "/Стол\"\n", nullptr, nullptr, "Стол",
       std::nullopt, root + "/Стол"},
      {"the home folder itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", nullptr, nullptr, "Desktop",
       Cause::kDesktopOff, root + "/.config/user-dirs.dirs"},
      {"XDG_CONFIG_HOME", "XDG_DESKTOP_DIR=\"$HOME/Стол\"\n", "/conf", nullptr, "Стол",
       std::nullopt, root + "/Стол"},
      {"the environment first", "XDG_DESKTOP_DIR=\"$HOME/Стол\"\n", nullptr, "/env", "env",
       std::nullopt, root + "/env"},
      {"the named folder is missing", "XDG_DESKTOP_DIR=\"$HOME/Стол\"\n", nullptr, nullptr,
       "Desktop", Cause::kNoFolder, root + "/Стол"},
  };
  for (const Case& c : cases) {
    fs::remove_all(Path(".config"));
    fs::remove_all(Path("conf"));
    for (const char* folder : {"Desktop", "Стол", "env"}) fs::remove_all(Path(folder));
    const std::string config = c.config_home ? root + c.config_home : root + "/.config";
    if (!c.user_dirs.empty()) {
      fs::create_directories(config);
      std::ofstream(config + "/user-dirs.dirs") << c.user_dirs;
    }
    if (c.config_home) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (c.desktop_env) ::setenv("XDG_DESKTOP_DIR", (root + c.desktop_env).c_str(), 1);
    if (*c.made_folder) fs::create_directories(Path(c.made_folder));
    const auto failure = platform::CreateDesktopShortcut(Tolvane("/games"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DESKTOP_DIR");
    ASSERT_EQ(failure.has_value(), c.failure.has_value()) << c.name;
    if (failure) {
      EXPECT_EQ(failure->cause, *c.failure) << c.name;
      EXPECT_EQ(failure->path, c.where) << c.name;
    } else {
      EXPECT_TRUE(fs::exists(c.where + "/Tolvane.desktop")) << c.name;
    }
  }
}

TEST_F(DesktopSandbox, AShortcutThatCannotBeWrittenSaysWhichFileAndWhy) {
  fs::create_directories(Path("Desktop/Tolvane.desktop/in the way"));
  const auto failure = platform::CreateDesktopShortcut(Tolvane("/games"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->cause, platform::ShortcutFailure::Cause::kNotWritten);
  EXPECT_EQ(failure->path, Path("Desktop/Tolvane.desktop").string());
  EXPECT_NE(failure->system_code, 0);
}

// Installed=1 is stored once a shortcut was made, so a desktop that was not there yet gets one on a
// later start; a shortcut made is not made again.
TEST_F(DesktopSandbox, TheFirstStartMarksItselfInstalledOnlyOnceTheShortcutIsThere) {
  EnterSandbox();
  WriteFile("_settings.ini", "[main]\r\nLinkName=Tolvane\r\nInstalled=0\r\n");
  SettingsTable settings;
  ASSERT_TRUE(LoadSettings(settings));
  const auto failure = MakeDesktopShortcutOnce(settings);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("нет папки рабочего стола «" + Root() + "/Desktop»"), std::string::npos)
      << *failure;
  EXPECT_EQ(ReadFile("_settings.ini"), "[main]\r\nLinkName=Tolvane\r\nInstalled=0\r\n");

  fs::create_directories(Path("Desktop"));
  EXPECT_FALSE(MakeDesktopShortcutOnce(settings));
  EXPECT_EQ(ReadFile("_settings.ini"), "[main]\r\nLinkName=Tolvane\r\nInstalled=1\r\n");
  const std::string entry = ReadFile("Desktop/Tolvane.desktop");
  EXPECT_NE(entry.find("\nPath=" + Root() + "/\n"), std::string::npos) << entry;
  EXPECT_EQ(ReadFile(".local/share/icons/hicolor/scalable/apps/tolvane-updater.svg"),
            std::string(kLauncherIconSvg));
  EXPECT_NE(kLauncherIconSvg.find("<svg"), std::string_view::npos);

  fs::remove(Path("Desktop/Tolvane.desktop"));
  EXPECT_FALSE(MakeDesktopShortcutOnce(settings));  // the player removed it: it stays removed
  EXPECT_FALSE(fs::exists(Path("Desktop/Tolvane.desktop")));
  settings.Set(siInstalled, "0");
  settings.Set(siLinkName, "");
  EXPECT_FALSE(MakeDesktopShortcutOnce(settings));  // no name: no shortcut wanted
  EXPECT_TRUE(fs::is_empty(Path("Desktop")));
}

TEST(UserDirs, TheDesktopLineIsReadAsTheDesktopsReadIt) {
  using Kind = platform::UserDirsDesktop::Kind;
  struct Case {
    std::string text;
    Kind kind;
    std::string folder;
  };
  const std::string home = "/home/игрок";
  const Case cases[] = {
      {"", Kind::kUnset, ""},  // no file, or an empty one
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", Kind::kFolder, home + "/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"", Kind::kFolder, home + "/Рабочий стол"},
      {"  XDG_DESKTOP_DIR = \"$HOME/Рабочий стол/\"\r\n", Kind::kFolder, home + "/Рабочий стол"},
      {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", Kind::kFolder, "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", Kind::kFolder, home + "/a\"b"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", Kind::kOff, ""},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", Kind::kOff, ""},
      {"# XDG_DESKTOP_DIR=\"$HOME/Old\"\n", Kind::kUnset, ""},
      {"XDG_DESKTOP_DIR=\"Desktop\"\n", Kind::kUnset, ""},  // relative: no desktop reads it
      {"XDG_DESKTOP_DIR=\"$HOMEDIR/x\"\n", Kind::kUnset, ""},
      {"XDG_DESKTOP_DIR=$HOME/Desktop\n", Kind::kUnset, ""},  // unquoted
      {"XDG_DESKTOP_DIR=\"$HOME/Desk\n", Kind::kUnset, ""},   // never closed
      {"XDG_DESKTOP_DIRS=\"$HOME/x\"\n", Kind::kUnset, ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n", Kind::kUnset, ""},
      {"XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", Kind::kFolder, home + "/B"},
      {"XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"B\"\n", Kind::kFolder, home + "/A"},
  };
  for (const Case& c : cases) {
    const platform::UserDirsDesktop desktop = platform::ReadUserDirsDesktop(c.text, home);
    EXPECT_EQ(desktop.kind, c.kind) << c.text;
    EXPECT_EQ(desktop.folder, c.folder) << c.text;
  }
}

TEST_F(PosixPlatform, RunProgramStartsAnExecutableByItsInterpreterLine) {
  EnterSandbox();
  WriteFile("client/game",
            "#!/bin/sh\npwd > started.txt.part && mv started.txt.part started.txt\n");
  fs::permissions(Path("client/game"), fs::perms::owner_exec, fs::perm_options::add);
  RunProgram(Root() + "/client\\game");
  ASSERT_TRUE(testing::WaitForFile(Path("client/started.txt")));
  EXPECT_EQ(ReadFile("client/started.txt"), Path("client").string() + "\n");
}

// What keeps a program from starting is told before anything starts, and the system's refusal
// of one that looked startable (a damaged program) is told too; the folder stays the current one.
TEST_F(PosixPlatform, AProgramThatCannotStartSaysWhyAndLeavesTheFolderAsItWas) {
  using Cause = platform::StartFailure::Cause;
  EnterSandbox();
  WriteFile("bin/.keep", "");  // a PATH without wine
  WriteFile("client/l2.exe", "MZ");
  WriteFile("client/plain", "#!/bin/sh\n");
  WriteFile("client/damaged", std::string("\x7f"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10));
  fs::permissions(Path("client/damaged"), fs::perms::owner_exec, fs::perm_options::add);
  fs::create_directories(Path("client/folder"));
  struct Case {
    const char* program;
    Cause cause;
    int system_code;
  };
  const Case cases[] = {
      {"client/missing", Cause::kMissing, ENOENT}, {"missing/l2", Cause::kMissing, ENOENT},
      {"client/l2.exe", Cause::kNoWine, 0},        {"client/plain", Cause::kNotExecutable, EACCES},
      {"client/folder", Cause::kFolder, EISDIR},   {"client/damaged", Cause::kRefused, ENOEXEC},
  };
  const ScopedVariable path("PATH", Path("bin").string());
  for (const Case& c : cases) {
    if (c.cause == Cause::kNotExecutable && ::geteuid() == 0) continue;  // root may run anything
    const std::string program = Root() + "/" + c.program;
    const auto failure = platform::StartProgram(program, FolderOf(program));
    ASSERT_TRUE(failure) << c.program;
    EXPECT_EQ(failure->cause, c.cause) << c.program;
    EXPECT_EQ(failure->system_code, c.system_code) << c.program;
  }
  const auto damaged = RunProgram(Root() + "/client\\damaged");
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->system_code, ENOEXEC);
  EXPECT_EQ(fs::current_path().string(), Root());
}

// One holder per name: a second claim is refused and its request reaches the holder; once the
// holder goes the name is free, and other names never stand in each other's way.
TEST_F(PosixPlatform, TheFirstInstanceHoldsItsNameAndHearsTheLaterOnes) {
  const ScopedVariable runtime("XDG_RUNTIME_DIR", Root());
  std::promise<void> asked;
  auto first = platform::FirstInstance::Claim("0123abcd", [&asked] { asked.set_value(); });
  ASSERT_TRUE(first);
  EXPECT_FALSE(platform::FirstInstance::Claim("0123abcd", [] {}));
  EXPECT_TRUE(platform::FirstInstance::Claim("4567ef01", [] {})) << "another game folder";
  EXPECT_TRUE(platform::AskFirstInstanceToShow("0123abcd"));
  EXPECT_EQ(asked.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  first.reset();
  EXPECT_FALSE(fs::exists(Path("tolvane-0123abcd.sock")));
  EXPECT_TRUE(platform::FirstInstance::Claim("0123abcd", [] {}));
}

TEST_F(PosixPlatform, ARewrittenHostsFileKeepsItsPermissionsAndOwner) {
  WriteFile("etc/hosts", "127.0.0.1 localhost\n");
  fs::permissions(Path("etc/hosts"), fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read);
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(Path("etc/hosts").c_str(), 65534, 65534), 0);
  }
  const mode_t umask_before = ::umask(077);  // a root shell's careful umask
  const bool changed = RewriteHostsFile(Path("etc/hosts").string(), {"10.0.0.1|login.example"});
  ::umask(umask_before);
  EXPECT_TRUE(changed);
  struct stat info {};
  ASSERT_EQ(::stat(Path("etc/hosts").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "every user must still read the hosts file";
  if (as_root) {
    EXPECT_EQ(info.st_uid, 65534u);
  }
  EXPECT_NE(ReadFile("etc/hosts").find("10.0.0.1\tlogin.example"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("etc/hosts.tmp")));
}

// Signatures agree with the minisign program both ways: what it signs verifies here, and what
// the tests' signer writes passes its check.
TEST_F(PosixPlatform, SignaturesAgreeWithTheMinisignProgram) {
  EnterSandbox();
  ASSERT_EQ(std::system("minisign -G -W -p key.pub -s key.sec </dev/null >/dev/null 2>&1"), 0);
  WriteFile("files.lst.bz2", "the manifest's bytes");
  ASSERT_EQ(std::system("minisign -S -s key.sec -m files.lst.bz2 -t 'rev:5 expires:99' "
                        "</dev/null >/dev/null 2>&1 && minisign -S -l -s key.sec -m files.lst.bz2 "
                        "-x legacy.minisig </dev/null >/dev/null 2>&1"),
            0);
  const std::string pub = ReadFile("key.pub");
  const auto key = minisign::ParsePublicKey(pub);
  ASSERT_TRUE(key);
  EXPECT_NE(pub.find("minisign public key " + minisign::KeyIdText(key->key_id)), std::string::npos);
  for (const char* name : {"files.lst.bz2.minisig", "legacy.minisig"}) {
    const auto signature = minisign::ParseSignature(ReadFile(name));
    ASSERT_TRUE(signature) << name;
    EXPECT_EQ(minisign::Verify(*signature, {*key}, "the manifest's bytes"),
              minisign::Verdict::kValid)
        << name;
    EXPECT_EQ(minisign::Verify(*signature, {*key}, "other bytes"), minisign::Verdict::kBadSignature)
        << name;
  }
  EXPECT_EQ(minisign::ReadTrustedComment(
                minisign::ParseSignature(ReadFile("files.lst.bz2.minisig"))->trusted_comment)
                .expires,
            99);

  const testing::TestSigner signer;
  WriteFile("ours.minisig", signer.Sign("the manifest's bytes", "rev:6"));
  const std::string check = "minisign -V -q -P " + signer.PublicKeyLine() +
                            " -m files.lst.bz2 -x ours.minisig >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
}  // namespace tolvane
