// tolvane-sync as a player's machine runs it: a separate process in a game folder, talking to a
// loopback server; also killed at random moments, and replaced by its own new copy.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "publish/signing/signing.h"
#include "publish/tree/publisher.h"
#include "support/bzip2_data.h"
#include "support/cutting_proxy.h"
#include "support/nginx_server.h"
#include "support/sandbox.h"
#include "support/silent_listener.h"
#include "support/stand_in_script.h"
#include "support/test_server.h"
#include "util/ini_file.h"

extern char** environ;

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SyncProcess : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    server_ = std::make_unique<testing::TestServer>(Path("tree"));
    WriteFile("game/_settings.ini", "[main]\r\nUpdatesUrl=" + server_->Url("/") + "\r\n");
    WriteFile("etc/hosts", "");
  }

  void Publish(const std::map<std::string, std::string>& files, int revision,
               const std::string& self = "") {
    fs::remove_all(Path("client"));
    for (const auto& [name, content] : files) WriteFile("client/" + name, content);
    publish::PublishOptions options;
    options.client = Path("client");
    options.out = Path("tree");
    options.revision = revision;
    options.critical = {"*.exe"};
    options.self = self;
    publish::BuildTree(options);
  }

  // tolvane-sync for the game folder, with `extra` after.
  std::vector<std::string> SyncArguments(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {TOLVANE_SYNC_PATH, "--dir", Path("game").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // The words as posix_spawn takes them; they live as long as `args`.
  static std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
  }

  // Starts tolvane-sync in the game folder; its output goes to a file.
  pid_t Start(const std::vector<std::string>& extra = {}, const std::string& output = "sync.log") {
    std::vector<std::string> args = SyncArguments(extra);
    std::vector<char*> argv = Argv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = Path(output).string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Starts tolvane-sync in the game folder with its standard output into `output` and its
  // standard error into `errors`, as a script that reads its JSON lines has them.
  pid_t StartApart(const std::vector<std::string>& extra, const std::string& output,
                   const std::string& errors) {
    std::vector<std::string> args = SyncArguments(extra);
    std::vector<char*> argv = Argv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = Path(output).string();
    const std::string err = Path(errors).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Starts tolvane-sync in the game folder with its output into a pipe, as a script reads it;
  // `read_end` is the pipe's end to read.
  pid_t StartPiped(const std::vector<std::string>& extra, int& read_end) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::vector<std::string> args = SyncArguments(extra);
    std::vector<char*> argv = Argv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    read_end = ends[0];
    return pid;
  }

  // Reads from `read_end` into `seen` until it holds `text` (true) or a minute has passed or the
  // pipe has closed (false).
  static bool ReadUntil(int read_end, const std::string& text, std::string& seen) {
    const auto until = Clock::now() + std::chrono::minutes(1);
    while (seen.find(text) == std::string::npos) {
      pollfd ready{.fd = read_end, .events = POLLIN, .revents = 0};
      if (Clock::now() > until || ::poll(&ready, 1, 100) < 0) return false;
      if (ready.revents == 0) continue;
      char block[4096];
      const ssize_t got = ::read(read_end, block, sizeof block);
      if (got <= 0) return false;
      seen.append(block, static_cast<std::size_t>(got));
    }
    return true;
  }

  // Starts `program` with `args` as the user `uid` (root may become another user), with only PATH
  // and XDG_STATE_HOME in its environment; its output goes to a file.
  pid_t StartAs(uid_t uid, const std::string& program, const std::vector<std::string>& extra,
                const std::string& path_variable) {
    std::vector<std::string> args = {program};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> env = {"PATH=" + path_variable};
    if (const char* state = std::getenv("XDG_STATE_HOME")) {
      env.push_back(std::string("XDG_STATE_HOME=") + state);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : env) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string log = Path("sync.log").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (uid != ::geteuid() &&
          (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
        ::_exit(99);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(98);
    }
    return pid;
  }

  // Waits (at most a minute) for the process to end; its exit code, or -signal.
  static int Wait(pid_t pid, std::chrono::seconds longest = std::chrono::minutes(1)) {
    const auto until = Clock::now() + longest;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "tolvane-sync did not end";
        return -999;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  std::unique_ptr<testing::TestServer> server_;
};

// Without a terminal, a file-by-file step prints its first file and then a line every few seconds
// with where it is, not a line per file.
TEST_F(SyncProcess, WithoutATerminalFilesAreSummedUpNotListedOneByOne) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 60; ++i) files["f" + std::to_string(i) + ".dat"] = "file";
  Publish(files, 1);
  EXPECT_EQ(Wait(Start()), 0);
  const std::string output = ReadFile("sync.log");
  for (const std::string step : {"Проверяю ", "Скачиваю ", "Извлекаю "}) {
    std::size_t lines = 0;
    for (std::size_t at = output.find(step); at != std::string::npos;
         at = output.find(step, at + 1)) {
      ++lines;
    }
    EXPECT_GE(lines, 1u) << step << "\n" << output;
    EXPECT_LE(lines, 3u) << step << "\n" << output;
  }
  EXPECT_NE(output.find("Проверяю f0.dat (1 из 60)"), std::string::npos) << output;
  // The last total line tells the whole queue: its last file, and all of its bytes.
  const std::size_t total = output.rfind("Всего: Файл 60 из 60: ");
  ASSERT_NE(total, std::string::npos) << output;
  const std::string line = output.substr(total, output.find('\n', total) - total);
  const std::string bytes = line.substr(std::string("Всего: Файл 60 из 60: ").size());
  const std::size_t of = bytes.find(" из ");
  ASSERT_NE(of, std::string::npos) << line;
  const std::string done = bytes.substr(0, of);
  EXPECT_EQ(bytes.substr(of + std::string(" из ").size(), done.size()), done) << line;
}

TEST_F(SyncProcess, ExitStatusSaysWhetherTheGameFolderIsUpToDate) {
  Publish({{"l2.exe", "client"}}, 1);
  EXPECT_EQ(Wait(Start()), 0);
  EXPECT_EQ(ReadFile("game/l2.exe"), "client");
  // What the downloads will cost is said before they start.
  const std::string output = ReadFile("sync.log");
  const std::size_t queue = output.find("В очереди файлов: 1, к скачиванию: 42 Б");
  EXPECT_NE(queue, std::string::npos) << output;
  EXPECT_LT(queue, output.find("Скачиваю l2.exe")) << output;
  EXPECT_EQ(IniDocument::Load(Path("game/_settings.ini").string())->Value("main", "AtRevision"),
            "1");
  EXPECT_EQ(Wait(Start({"--full-check"})), 0);  // nothing to download is success too

  fs::remove(Path("tree/l2.exe.bz2"));
  fs::remove(Path("game/l2.exe"));
  EXPECT_EQ(Wait(Start()), 3);  // some files failed
  EXPECT_NE(ReadFile("sync.log").find("Обновление не удалось!"), std::string::npos);

  fs::remove(Path("game/_settings.ini"));
  EXPECT_EQ(Wait(Start()), 2);
  EXPECT_EQ(ReadFile("sync.log"), "tolvane-sync: В папке «" + Path("game").string() +
                                      "» нет файла _settings.ini: запустите tolvane-sync в папке "
                                      "игры или укажите её в --dir.\n");
}

TEST_F(SyncProcess, ANewLauncherIsInstalledLikeAnyFileAndNothingIsStartedOrEnded) {
  const std::string new_updater = "#!/bin/sh\necho started >started.txt\n";
  Publish({{"tolvane-updater", new_updater}, {"l2.exe", "client"}}, 1, "tolvane-updater");
  WriteFile("game/tolvane-updater", "the old updater");
  EXPECT_EQ(Wait(Start()), 0) << ReadFile("sync.log");
  EXPECT_EQ(ReadFile("game/tolvane-updater"), new_updater);
  EXPECT_EQ(ReadFile("game/l2.exe"), "client");
  EXPECT_NE(fs::status(Path("game/tolvane-updater")).permissions() & fs::perms::owner_exec,
            fs::perms::none);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const char* absent :
       {"game/started.txt", "game/Update.sh", "game/tolvane-updater.New", "game/files.lst"}) {
    EXPECT_FALSE(fs::exists(Path(absent))) << absent;
  }
}

TEST_F(SyncProcess, TwoRunsOnOneFolderNeverWorkTogether) {
  const std::string big = testing::MixedBytes(4096);  // about as large compressed
  Publish({{"l2.exe", "client"}, {"big.dat", big}}, 1);
  // The first run is held in the middle of a download until the second has ended, so that the
  // second comes while it runs; a second run that waited for the first would not end meanwhile.
  server_->Hold("/big.dat.bz2", 64);
  const pid_t first = Start({}, "first.log");
  const auto until = Clock::now() + std::chrono::minutes(1);
  while (!fs::exists(Path("game/big.dat.bz2")) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Wait(Start({}, "second.log")), 5) << "the second run waited";
  server_->Release("/big.dat.bz2");
  EXPECT_NE(ReadFile("second.log").find("Другое обновление этой папки игры уже идёт"),
            std::string::npos)
      << ReadFile("second.log");
  EXPECT_EQ(Wait(first), 0) << ReadFile("first.log");
  EXPECT_EQ(ReadFile("game/l2.exe"), "client");
  EXPECT_EQ(ReadFile("game/big.dat"), big);
}

// A player without the rights to the hosts file and without pkexec: the files are updated, the
// run fails with the reason and the exact command, and that command, run with the rights, maps the
// names. Run as root, the test plays the player as the user nobody.
TEST_F(SyncProcess, WithoutRightsToTheHostsFileTheFilesAreUpdatedAndTheCommandIsGiven) {
  const std::string host = "tolvane-test.invalid";
  {
    fs::remove_all(Path("client"));
    WriteFile("client/l2.exe", "client");
    WriteFile("client/data/a.dat", "a map");
    publish::PublishOptions options;
    options.client = Path("client");
    options.out = Path("tree");
    options.revision = 3;
    options.hosts = {{"10.0.0.1", host}};
    publish::BuildTree(options);
  }
  // The programs as a package lays them out: the helper beside tolvane-sync.
  fs::create_directories(Path("bin"));
  fs::copy_file(TOLVANE_SYNC_PATH, Path("bin/tolvane-sync"));
  fs::copy_file(TOLVANE_HOSTS_PATH, Path("bin/tolvane-hosts"));
  const bool as_root = ::geteuid() == 0;
  const uid_t player = as_root ? 65534 : ::geteuid();
  if (as_root) {
    fs::permissions(Root(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(Path("game"))) {
      ASSERT_EQ(::chown(entry.path().c_str(), player, player), 0);
    }
    ASSERT_EQ(::chown(Path("game").c_str(), player, player), 0);
  }
  const std::string system_hosts = ReadFile("/etc/hosts");

  // No pkexec on the PATH, and the system's own hosts file, which the player may not write.
  EXPECT_EQ(Wait(StartAs(player, Path("bin/tolvane-sync").string(),
                         {"--dir", Path("game").string()}, "/nonexistent")),
            3);
  const std::string output = ReadFile("sync.log");
  EXPECT_EQ(ReadFile("game/l2.exe"), "client");
  EXPECT_EQ(ReadFile("game/data/a.dat"), "a map");
  for (const std::string& part :
       {std::string("Не удалось сопоставить имена серверов в файле hosts /etc/hosts"),
        std::string("pkexec is not installed"),
        "sudo '" + Path("bin/tolvane-sync").string() + "' --hosts-only --dir '" +
            Path("game").string() + "'"}) {
    EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
  }
  EXPECT_EQ(ReadFile("/etc/hosts"), system_hosts);
  EXPECT_EQ(IniDocument::Load(Path("game/_settings.ini").string())->Value("main", "AtRevision"),
            std::nullopt);

  // The command, with the rights (here pointed at a hosts file of the test's own).
  WriteFile("etc/hosts", "127.0.0.1 localhost\n");
  EXPECT_EQ(Wait(StartAs(::geteuid(), Path("bin/tolvane-sync").string(),
                         {"--hosts-only", "--dir", Path("game").string(), "--hosts-dir",
                          Path("etc").string()},
                         "/nonexistent")),
            0)
      << ReadFile("sync.log");
  EXPECT_NE(ReadFile("etc/hosts").find("10.0.0.1\t" + host), std::string::npos);
}

// The helper trusts none of its arguments: a bad entry changes nothing.
TEST_F(SyncProcess, TheHostsHelperRefusesWhatIsNoAddressAndHostName) {
  WriteFile("etc/hosts", "127.0.0.1 localhost\n");
  // localhost mapped elsewhere would cut this machine off from itself.
  for (const char* bad : {"10.0.0.1=a b", "10.0.0.1=x;reboot", "not-an-ip=host",
                          "10.0.0.1=%COMSPEC%", "10.0.0.1=.", "10.6.6.6=localhost"}) {
    EXPECT_EQ(Wait(StartAs(::geteuid(), TOLVANE_HOSTS_PATH,
                           {"--hosts-dir", Path("etc").string(), "10.0.0.2=good.example", bad},
                           "/nonexistent")),
              1)
        << bad;
    EXPECT_NE(ReadFile("sync.log").find("негоден"), std::string::npos) << ReadFile("sync.log");
    EXPECT_EQ(ReadFile("etc/hosts"), "127.0.0.1 localhost\n") << bad;
  }
  EXPECT_EQ(
      Wait(StartAs(::geteuid(), TOLVANE_HOSTS_PATH,
                   {"--hosts-dir", Path("etc").string(), "10.0.0.2=good.example"}, "/nonexistent")),
      0);
  EXPECT_NE(ReadFile("etc/hosts").find("10.0.0.2\tgood.example"), std::string::npos);
}

// A call the helper cannot read changes nothing and exits 2 with one line naming the fault.
TEST_F(SyncProcess, TheHostsHelperNamesAWrongCallInOneLine) {
  WriteFile("etc/hosts", "127.0.0.1 localhost\n");
  const std::string etc = Path("etc").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {{"--version"}, 0, "tolvane-hosts " TOLVANE_VERSION "\n"},
      {{"--hosts-dir", etc, "--frob", "10.0.0.2=good.example"},
       2,
       "tolvane-hosts: unknown option --frob (see tolvane-hosts --help)\n"},
      {{"--hosts-dir", etc, "good.example"},
       2,
       "tolvane-hosts: 'good.example' is not ADDRESS=HOST (see tolvane-hosts --help)\n"},
      {{"--hosts-dir", etc},
       2,
       "tolvane-hosts: no ADDRESS=HOST given (see tolvane-hosts --help)\n"},
      {{"10.0.0.2=good.example", "--hosts-dir"},
       2,
       "tolvane-hosts: --hosts-dir needs a value (see tolvane-hosts --help)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wait(StartAs(::geteuid(), TOLVANE_HOSTS_PATH, c.args, "/nonexistent")), c.status)
        << c.said;
    EXPECT_EQ(ReadFile("sync.log"), c.said);
    EXPECT_EQ(ReadFile("etc/hosts"), "127.0.0.1 localhost\n") << c.said;
  }
}

// A tree that the operator signed with tolvane-publish installs for a player who trusts the key,
// and changes nothing for one who trusts another.
TEST_F(SyncProcess, ASignedTreeInstallsOnlyWithItsKey) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("");
  const publish::KeyFiles other = publish::GenerateKeyPair("");
  WriteFile("key.sec", keys.secret_key);
  {
    WriteFile("client/l2.exe", "client");
    publish::PublishOptions options;
    options.client = Path("client");
    options.out = Path("tree");
    options.revision = 2;
    options.signing_key = publish::LoadSecretKey(Path("key.sec"), [] { return std::string(); });
    publish::BuildTree(options);
  }
  const auto line = [](const std::string& pub) { return pub.substr(pub.find('\n') + 1, 56); };
  EXPECT_EQ(Wait(Start({"--public-key", line(other.public_key)})), 4);
  EXPECT_NE(ReadFile("sync.log").find("подписан неизвестным ключом"), std::string::npos)
      << ReadFile("sync.log");
  EXPECT_FALSE(fs::exists(Path("game/l2.exe")));
  EXPECT_EQ(Wait(Start({"--public-key", line(keys.public_key)})), 0) << ReadFile("sync.log");
  EXPECT_EQ(ReadFile("game/l2.exe"), "client");
  EXPECT_EQ(Wait(Start({"--public-key", "RWQnotakey"})), 2);
  EXPECT_NE(ReadFile("sync.log").find("--public-key"), std::string::npos);
}

// A tree signed for another channel than live changes nothing for tolvane-sync as built, and
// installs when it is started for that channel; a channel asked for without a key to check it by
// is a mistake of the command line, while the build's own channel never needs one.
TEST_F(SyncProcess, ATreeOfAnotherChannelInstallsOnlyWhenStartedForIt) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("");
  WriteFile("key.sec", keys.secret_key);
  WriteFile("client/l2.exe", "client");
  publish::PublishOptions options;
  options.client = Path("client");
  options.out = Path("tree");
  options.revision = 900;
  options.channel = "staging";
  options.signing_key = publish::LoadSecretKey(Path("key.sec"), [] { return std::string(); });
  publish::BuildTree(options);
  const std::string key = keys.public_key.substr(keys.public_key.find('\n') + 1, 56);

  EXPECT_EQ(Wait(Start({"--public-key", key})), 4);
  EXPECT_NE(ReadFile("sync.log")
                .find("для канала «staging», а этот лаунчер обновляется из "
                      "канала «live»"),
            std::string::npos)
      << ReadFile("sync.log");
  EXPECT_FALSE(fs::exists(Path("game/l2.exe")));

  EXPECT_EQ(Wait(Start({"--channel", "staging"})), 2);
  EXPECT_NE(ReadFile("sync.log").find("--channel нужен вместе с --public-key"), std::string::npos)
      << ReadFile("sync.log");
  EXPECT_FALSE(fs::exists(Path("game/l2.exe")));

  EXPECT_EQ(Wait(Start({"--public-key", key, "--channel", "staging"})), 0) << ReadFile("sync.log");
  EXPECT_EQ(ReadFile("game/l2.exe"), "client");
}

// A script reading the output through a pipe sees each line as it is printed, not when the run
// ends: the queue's line comes while a download is held.
TEST_F(SyncProcess, PipedOutputComesLineByLine) {
  Publish({{"l2.exe", "client"}, {"big.dat", testing::MixedBytes(4096)}}, 1);
  server_->Hold("/big.dat.bz2", 64);
  int read_end = -1;
  const pid_t pid = StartPiped({}, read_end);
  std::string seen;
  EXPECT_TRUE(ReadUntil(read_end, "В очереди файлов: 2", seen)) << seen;
  server_->Release("/big.dat.bz2");
  EXPECT_TRUE(ReadUntil(read_end, "Обновлено файлов: 2", seen)) << seen;
  ::close(read_end);
  EXPECT_EQ(Wait(pid), 0) << seen;
}

// Each cause has its exit status, and its message names what is wrong, after the program's name.
TEST_F(SyncProcess, TheExitStatusTellsTheCause) {
  Publish({{"l2.exe", "client"}}, 1);
  const std::string good_settings = "[main]\r\nUpdatesUrl=" + server_->Url("/") + "\r\n";
  const struct {
    const char* what;
    std::string settings;
    std::vector<std::string> args;
    int status;
    std::string said;
  } cases[] = {
      {"help", good_settings, {"--help"}, 0, "Коды выхода:"},
      {"version", good_settings, {"--version"}, 0, "tolvane-sync " TOLVANE_VERSION "\n"},
      {"short version", good_settings, {"-V"}, 0, "tolvane-sync " TOLVANE_VERSION "\n"},
      {"unknown option",
       good_settings,
       {"--ful-check"},
       2,
       "tolvane-sync: неизвестный параметр «--ful-check»; список параметров: tolvane-sync "
       "--help\n"},
      {"no value", good_settings, {"--jobs"}, 2, "tolvane-sync: после --jobs нужно значение"},
      {"bad value", good_settings, {"--jobs", "0"}, 2, "tolvane-sync: --jobs: нужно число"},
      {"no such game folder",
       good_settings,
       {"--dir", "/nonexistent/game"},
       2,
       "tolvane-sync: Не удалось перейти в папку /nonexistent/game"},
      {"no UpdatesUrl",
       "[main]\r\nUpdateUrl=" + server_->Url("/") + "\r\n",
       {},
       2,
       "tolvane-sync: В _settings.ini нет ключа UpdatesUrl"},
      {"empty UpdatesUrl",
       "[main]\r\nUpdatesUrl=\r\n",
       {},
       2,
       "tolvane-sync: В _settings.ini нет ключа UpdatesUrl"},
      {"UpdatesUrl without its scheme",
       "[main]\r\nUpdatesUrl=127.0.0.1/tree/\r\n",
       {},
       2,
       "tolvane-sync: UpdatesUrl в _settings.ini — «127.0.0.1/tree/» — не адрес http:// или "
       "https://"},
      {"no manifest",
       "[main]\r\nUpdatesUrl=" + server_->Url("/none/") + "\r\n",
       {},
       4,
       "tolvane-sync: Сервер ответил ошибкой 404 на запрос " + server_->Url("/none/files.lst.bz2")},
      {"updated", good_settings, {}, 0, "Обновлено"},
      {"up to date", good_settings, {}, 0, "Обновление не требуется"},
  };
  for (const auto& c : cases) {
    WriteFile("game/_settings.ini", c.settings);
    EXPECT_EQ(Wait(Start(c.args)), c.status) << c.what << "\n" << ReadFile("sync.log");
    EXPECT_NE(ReadFile("sync.log").find(c.said), std::string::npos) << c.what << "\n"
                                                                    << ReadFile("sync.log");
  }
}

// The JSON lines as Python's own reader takes them (strict UTF-8, strict JSON), one word a line
// for each event: "status"; "file STEP NAME"; "progress FILES_DONE/FILES_TOTAL BYTES_DONE/
// BYTES_TOTAL"; "reason FILE"; "outcome OUTCOME EXIT INSTALLED FAILED"; "error EXIT". A line that
// is no JSON object with its event's fields of their types fails the reader.
constexpr const char* kJsonEvents = R"(
import json, sys
fields = {"status": {"text": str}, "file": {"name": str, "step": str},
          "progress": {"files_done": int, "files_total": int, "bytes_done": int,
                       "bytes_total": int, "bytes_per_second": (int, type(None)),
                       "seconds_left": (int, type(None))},
          "reason": {"file": (str, type(None)), "text": str},
          "outcome": {"outcome": str, "exit_code": int, "installed": int, "failed": int,
                      "bytes": int},
          "error": {"text": str, "exit_code": int}}
out = open(sys.argv[2], "w", encoding="utf-8")
for line in open(sys.argv[1], encoding="utf-8", newline="\n"):
    event = json.loads(line)
    kind = event.pop("event")
    if {k: type(v) for k, v in event.items()}.keys() != fields[kind].keys():
        sys.exit("fields of " + line)
    for key, value in event.items():
        if not isinstance(value, fields[kind][key]) or isinstance(value, bool):
            sys.exit("type of " + key + " in " + line)
    words = {"status": [],
             "file": [event.get("step"), event.get("name")],
             "progress": ["%s/%s" % (event.get("files_done"), event.get("files_total")),
                          "%s/%s" % (event.get("bytes_done"), event.get("bytes_total"))],
             "reason": [str(event.get("file"))],
             "outcome": [event.get("outcome"), event.get("exit_code"), event.get("installed"),
                         event.get("failed")],
             "error": [event.get("exit_code")]}[kind]
    print(" ".join([kind] + [str(w) for w in words]), file=out)
)";

// What a run wrote into `folder`/json.log, as the reader words it; empty when the reader refused
// a line.
std::vector<std::string> JsonEvents(const fs::path& folder) {
  std::ofstream(folder / "events.py", std::ios::binary) << kJsonEvents;
  const std::string command = "python3 '" + (folder / "events.py").string() + "' '" +
                              (folder / "json.log").string() + "' '" +
                              (folder / "events.log").string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> lines;
  std::ifstream text(folder / "events.log", std::ios::binary);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// tolvane-sync --json as a script runs it: every line of its output is one JSON event, in the run's
// order, the outcome last with the exit status; nothing goes to standard error.
TEST_F(SyncProcess, JsonOutputTellsTheRunEventByEvent) {
  const auto events = [this] { return JsonEvents(Path("")); };
  // The events other than statuses and the progress between the first and the last.
  const auto milestones = [](const std::vector<std::string>& all) {
    std::vector<std::string> kept;
    for (const std::string& event : all) {
      if (event == "status") continue;
      if (event.rfind("progress", 0) == 0 && !kept.empty() &&
          kept.back().rfind("progress", 0) == 0 && kept.size() > 1 &&
          kept[kept.size() - 2].rfind("progress", 0) == 0) {
        kept.back() = event;
        continue;
      }
      kept.push_back(event);
    }
    return kept;
  };
  const std::string map = testing::MixedBytes(3000);
  Publish({{"l2.exe", "client"}, {"data/карта \"1\".dat", map}}, 1);

  EXPECT_EQ(Wait(StartApart({"--json"}, "json.log", "errors.log")), 0);
  std::vector<std::string> all = events();
  ASSERT_FALSE(all.empty()) << ReadFile("json.log");
  // The queue's bytes, as its first count tells them.
  const auto first_count = std::find_if(all.begin(), all.end(), [](const std::string& event) {
    return event.rfind("progress 0/2 0/", 0) == 0;
  });
  ASSERT_NE(first_count, all.end()) << ReadFile("json.log");
  const std::string bytes = first_count->substr(std::string("progress 0/2 0/").size());
  EXPECT_EQ(all.front(), "status") << ReadFile("json.log");
  const std::vector<std::string> updated = milestones(all);
  ASSERT_GE(updated.size(), 6u) << ReadFile("json.log");
  EXPECT_EQ(updated.back(), "outcome updated 0 2 0") << ReadFile("json.log");
  const auto at = [&updated](const std::string& event) {
    return std::find(updated.begin(), updated.end(), event) - updated.begin();
  };
  const auto end = static_cast<std::ptrdiff_t>(updated.size());
  EXPECT_LT(at("progress 0/2 0/" + bytes), at("file downloading l2.exe")) << ReadFile("json.log");
  EXPECT_LT(at("file downloading l2.exe"), at("file extracting l2.exe")) << ReadFile("json.log");
  // The manifest's name, with its backslash and quotes, as it is.
  EXPECT_LT(at("file extracting l2.exe"), at("file downloading data\\карта \"1\".dat"))
      << ReadFile("json.log");
  EXPECT_LT(at("file downloading data\\карта \"1\".dat"),
            at("file extracting data\\карта \"1\".dat"))
      << ReadFile("json.log");
  EXPECT_LT(at("file extracting data\\карта \"1\".dat"), end) << ReadFile("json.log");
  EXPECT_EQ(at("progress 2/2 " + bytes + "/" + bytes), end - 2) << ReadFile("json.log");
  EXPECT_EQ(ReadFile("errors.log"), "");
  EXPECT_EQ(ReadFile("game/data/карта \"1\".dat"), map);

  EXPECT_EQ(Wait(StartApart({"--json"}, "json.log", "errors.log")), 0);
  all = events();
  ASSERT_FALSE(all.empty()) << ReadFile("json.log");
  EXPECT_EQ(milestones(all),
            (std::vector<std::string>{"file checking l2.exe", "outcome up_to_date 0 0 0"}))
      << ReadFile("json.log");
  EXPECT_EQ(ReadFile("errors.log"), "");

  fs::remove(Path("tree/l2.exe.bz2"));
  fs::remove(Path("game/l2.exe"));
  EXPECT_EQ(Wait(StartApart({"--json"}, "json.log", "errors.log")), 3);
  all = events();
  ASSERT_FALSE(all.empty()) << ReadFile("json.log");
  const std::vector<std::string> failed = milestones(all);
  ASSERT_GE(failed.size(), 3u) << ReadFile("json.log");
  EXPECT_EQ(failed[failed.size() - 3], "reason l2.exe") << ReadFile("json.log");
  EXPECT_EQ(failed[failed.size() - 2], "progress 1/1 39/42") << ReadFile("json.log");
  EXPECT_EQ(failed.back(), "outcome failed 3 0 1") << ReadFile("json.log");
  EXPECT_NE(ReadFile("json.log").find("\"text\":\"Сервер ответил ошибкой 404"), std::string::npos)
      << ReadFile("json.log");
  EXPECT_EQ(ReadFile("errors.log"), "");

  // Before the run, one error line.
  EXPECT_EQ(Wait(StartApart({"--json", "--jobs", "0"}, "json.log", "errors.log")), 2);
  EXPECT_EQ(events(), (std::vector<std::string>{"error 2"})) << ReadFile("json.log");
  EXPECT_EQ(ReadFile("errors.log"), "");
}

// --full-patch --json: the archive is the queue's one file, told by the same events; a Ctrl-C stops
// it at once, keeping what came for the next run, and says so as its outcome.
TEST_F(SyncProcess, TheFullClientDownloadIsToldAsJsonEventsToo) {
  const std::string archive = testing::MixedBytes(300000);
  WriteFile("tree/full.rar", archive);
  WriteFile("game/_settings.ini", "[main]\r\nUpdatesUrl=" + server_->Url("/") + "\r\nPatchUrl=" +
                                      server_->Url("/full.rar") + "\r\nPatchBat=unpack.sh\r\n");
  WriteFile("game/unpack.sh", "#!/bin/sh\nexit 0\n");
  fs::permissions(Path("game/unpack.sh"), fs::perms::owner_all);
  const std::string size = std::to_string(archive.size());

  server_->Hold("/full.rar", 64);
  const pid_t pid = StartApart({"--full-patch", "--json"}, "json.log", "errors.log");
  const auto until = Clock::now() + std::chrono::minutes(1);
  while (ReadFile("json.log").find("\"event\":\"progress\"") == std::string::npos &&
         Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid, std::chrono::seconds(20)), 130) << ReadFile("json.log");
  server_->Heal("/full.rar");
  std::vector<std::string> all = JsonEvents(Path(""));
  ASSERT_GE(all.size(), 4u) << ReadFile("json.log");
  EXPECT_EQ(all.front(), "status") << ReadFile("json.log");
  EXPECT_EQ(all[all.size() - 2], "reason None") << ReadFile("json.log");
  EXPECT_EQ(all.back(), "outcome stopped 130 0 0") << ReadFile("json.log");
  EXPECT_NE(ReadFile("json.log").find("Обновление остановлено по Ctrl-C"), std::string::npos)
      << ReadFile("json.log");
  EXPECT_TRUE(fs::exists(Path("game/full_patch.rar")));  // taken up by the next run
  EXPECT_EQ(ReadFile("errors.log"), "");

  EXPECT_EQ(Wait(StartApart({"--full-patch", "--json"}, "json.log", "errors.log")), 0)
      << ReadFile("json.log");
  all = JsonEvents(Path(""));
  ASSERT_GE(all.size(), 4u) << ReadFile("json.log");
  // The archive came, then its script was started.
  EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
            (std::vector<std::string>{"progress 1/1 " + size + "/" + size, "status", "status",
                                      "outcome updated 0 1 0"}))
      << ReadFile("json.log");
  EXPECT_NE(ReadFile("json.log").find("\"bytes\":" + std::to_string(archive.size() - 64) + "}"),
            std::string::npos)
      << ReadFile("json.log");  // what this run downloaded
  EXPECT_EQ(ReadFile("game/full_patch.rar"), archive);
  EXPECT_EQ(ReadFile("errors.log"), "");
}

// A relative --hosts-dir is a folder of the current one, as a shell user means it, not of the game
// folder that --dir names.
TEST_F(SyncProcess, ARelativeHostsFolderIsTakenFromTheCurrentFolder) {
  {
    WriteFile("client/l2.exe", "client");
    publish::PublishOptions options;
    options.client = Path("client");
    options.out = Path("tree");
    options.revision = 1;
    options.hosts = {{"10.0.0.1", "login.tolvane-test.invalid"}};
    publish::BuildTree(options);
  }
  WriteFile("etc/hosts", "127.0.0.1 localhost\n");
  const fs::path before = fs::current_path();
  fs::current_path(Root());
  const int status = Wait(Start({"--hosts-only", "--hosts-dir", "etc"}));
  fs::current_path(before);
  EXPECT_EQ(status, 0) << ReadFile("sync.log");
  EXPECT_NE(ReadFile("etc/hosts").find("10.0.0.1\tlogin.tolvane-test.invalid"), std::string::npos)
      << ReadFile("sync.log");
  EXPECT_FALSE(fs::exists(Path("game/etc")));
}

// Ctrl-C or SIGTERM in the middle of the downloads: the run ends at its next step, with its work
// files removed, its reason said, its block of the log ended with its outcome, and the
// status a shell gives a program ended by Ctrl-C.
TEST_F(SyncProcess, CtrlCEndsTheRunCleanly) {
  const char* const saved_state = std::getenv("XDG_STATE_HOME");
  const std::string state_before = saved_state ? saved_state : "";
  ::setenv("XDG_STATE_HOME", Path("state").c_str(), 1);
  Publish({{"l2.exe", "client"}, {"big.dat", testing::MixedBytes(400000)}}, 1);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    server_->Hold("/big.dat.bz2", 64);
    const pid_t pid = Start();
    const auto until = Clock::now() + std::chrono::minutes(1);
    // The first run may have installed l2.exe before its stop: the second queues big.dat alone.
    while (ReadFile("sync.log").find("В очереди файлов: ") == std::string::npos &&
           Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, signal_number);
    // The download goes on: the stop is taken between its chunks as well as while it brings
    // nothing (CtrlCReachesADownloadThatBringsNothing).
    server_->Release("/big.dat.bz2");
    EXPECT_EQ(Wait(pid), 130) << ReadFile("sync.log");
    server_->Heal("/big.dat.bz2");
    EXPECT_NE(ReadFile("sync.log")
                  .find("tolvane-sync: Обновление остановлено по Ctrl-C или сигналу завершения."),
              std::string::npos)
        << ReadFile("sync.log");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Path("game"))) {
      // l2.exe, queued first, may have been installed whole before the signal.
      if (entry.path().filename() == "l2.exe") {
        EXPECT_EQ(ReadFile("game/l2.exe"), "client");
      } else {
        left.push_back(entry.path().filename().string());
      }
    }
    std::sort(left.begin(), left.end());
    // The lock stays as after every run, and the list of updates until the next run.
    EXPECT_EQ(left, (std::vector<std::string>{"_settings.ini", "files.lst", "tolvane.lock"}));
  }
  const std::string log = ReadFile("state/tolvane/updates.log");
  ::setenv("XDG_STATE_HOME", state_before.c_str(), 1);
  EXPECT_NE(log.find("Обновление остановлено по Ctrl-C или сигналу завершения."), std::string::npos)
      << log;
  EXPECT_NE(log.find("итог: Обновление не удалось!"), std::string::npos) << log;
}

// Ctrl-C while a download brings nothing at all, from a server silent from the start or one that
// stalled in the middle of a file, reaches the transfer at once: the run does not wait for the
// transfer's own time limit (30 s without a byte, and then its tries again). Its work files go and
// its log block ends, as for a stop between steps.
TEST_F(SyncProcess, CtrlCReachesADownloadThatBringsNothing) {
  const char* const saved_state = std::getenv("XDG_STATE_HOME");
  const std::string state_before = saved_state ? saved_state : "";
  Publish({{"l2.exe", "client"}, {"big.dat", testing::MixedBytes(400000)}}, 1);
  const testing::SilentListener silent;
  const std::string silent_tree = silent.Url().substr(0, silent.Url().size() - 1);
  const struct {
    const char* what;
    std::string tree;
    const char* held;   // the file the server stalls after its first bytes
    std::string begun;  // what the output says once the download is under way
    std::vector<std::string> left;
  } cases[] = {
      {"silent server",
       silent_tree,
       nullptr,
       "Загружаю список обновлений",
       {"_settings.ini", "tolvane.lock"}},
      {"stalled file",
       server_->Url("/"),
       "/big.dat.bz2",
       "В очереди файлов: 2",
       {"_settings.ini", "files.lst", "tolvane.lock"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string state = Path(std::string("state-") + c.what).string();
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    WriteFile("game/_settings.ini", "[main]\r\nUpdatesUrl=" + c.tree + "\r\n");
    if (c.held) server_->Hold(c.held, 64);
    const pid_t pid = Start();
    const auto until = Clock::now() + std::chrono::minutes(1);
    while (ReadFile("sync.log").find(c.begun) == std::string::npos && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Past the first bytes, so that the stall is the transfer's, not the wait for an answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(pid, SIGINT);
    // Well within the transfer's own limit, however busy the machine.
    EXPECT_EQ(Wait(pid, std::chrono::seconds(20)), 130) << ReadFile("sync.log");
    if (c.held) server_->Heal(c.held);
    EXPECT_NE(ReadFile("sync.log")
                  .find("tolvane-sync: Обновление остановлено по Ctrl-C или сигналу завершения."),
              std::string::npos)
        << ReadFile("sync.log");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Path("game"))) {
      if (entry.path().filename() != "l2.exe") left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
    const std::string log = ReadFile(state + "/tolvane/updates.log");
    EXPECT_NE(log.find("Обновление остановлено по Ctrl-C или сигналу завершения."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("итог: Обновление не удалось!"), std::string::npos) << log;
  }
  ::setenv("XDG_STATE_HOME", state_before.c_str(), 1);
}

// A run killed anywhere leaves nothing half-written; the next run brings the folder in line.
TEST_F(SyncProcess, RunsKilledAtRandomMomentsLeaveNothingDamaged) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 6; ++i) {
    files["data/file" + std::to_string(i) + ".dat"] = testing::MixedBytes(400000, i + 1);
  }
  files["l2.exe"] = "client";
  Publish(files, 2);
  std::mt19937 random(20261214);
  for (int kill = 0; kill < 5; ++kill) {
    const pid_t pid = Start({"--full-check"});
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    ::kill(pid, SIGKILL);
    Wait(pid);
    // Whatever a file holds after a kill, it is one published version or absent, never a mix.
    for (const auto& [name, content] : files) {
      if (fs::exists(Path("game/" + name))) {
        EXPECT_TRUE(ReadFile("game/" + name) == content) << name;
      }
    }
    EXPECT_TRUE(IniDocument::Load(Path("game/_settings.ini").string())
                    ->Value("main", "UpdatesUrl")
                    .has_value());
  }
  EXPECT_EQ(Wait(Start({"--full-check"})), 0);
  for (const auto& [name, content] : files) {
    EXPECT_TRUE(ReadFile("game/" + name) == content) << name;
  }
}

// Whether two files hold the same bytes, read a few MiB at a time.
bool SameBytes(const fs::path& a, const fs::path& b) {
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream in_a(a, std::ios::binary);
  std::ifstream in_b(b, std::ios::binary);
  std::vector<char> block_a(4 << 20);
  std::vector<char> block_b(4 << 20);
  while (in_a && in_b) {
    in_a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
    in_b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
    if (in_a.gcount() != in_b.gcount() ||
        !std::equal(block_a.begin(), block_a.begin() + in_a.gcount(), block_b.begin())) {
      return false;
    }
  }
  return true;
}

// A full client archive of 3 GiB from nginx over a line that drops twice: tolvane-sync takes it
// up where each drop left it, ends with the same bytes without fetching any twice, tells its
// progress, and starts the patch script.
TEST_F(SyncProcess, AFullClientArchiveOf3GiBSurvivesALineThatDropsTwice) {
  constexpr std::int64_t kSize = std::int64_t{3} << 30;
  constexpr std::int64_t kDropEvery = std::int64_t{1100} << 20;
  if (fs::space(Path("")).available < static_cast<std::uintmax_t>(kSize) * 2) {
    GTEST_SKIP() << "needs 6 GiB free for the archive and its download";
  }
  // The server's archive is sparse, with distinct bytes at its start, middle and end.
  fs::create_directories(Path("patch"));
  const fs::path archive = Path("patch/full.rar");
  std::ofstream(archive, std::ios::binary).close();
  fs::resize_file(archive, static_cast<std::uintmax_t>(kSize));
  {
    std::fstream out(archive, std::ios::binary | std::ios::in | std::ios::out);
    for (const std::int64_t at : {std::int64_t{0}, kSize / 2, kSize - (1 << 20)}) {
      const std::string marker = testing::RandomBytes(1 << 20, static_cast<std::uint64_t>(at));
      out.seekp(at);
      out.write(marker.data(), static_cast<std::streamsize>(marker.size()));
    }
  }
  const testing::NginxServer nginx(Path("patch"), Path("nginx"));
  ASSERT_TRUE(nginx.Running()) << ReadFile("nginx/error.log");
  const testing::CuttingProxy line(nginx.Port(), kDropEvery);
  const testing::StandInScript script = testing::FolderMarkScript("patch", "unpacked.txt");
  WriteFile("game/" + script.name, script.content);
  fs::permissions(Path("game/" + script.name), fs::perms::owner_all);
  WriteFile("game/_settings.ini", "[main]\r\nUpdatesUrl=" + server_->Url("/") +
                                      "\r\nPatchUrl=" + line.Url("/full.rar") +
                                      "\r\nPatchBat=" + script.name + "\r\n");

  EXPECT_EQ(Wait(Start({"--full-patch"}), std::chrono::minutes(5)), 0) << ReadFile("sync.log");
  EXPECT_TRUE(SameBytes(Path("game/full_patch.rar"), archive));
  EXPECT_FALSE(fs::exists(Path("game/full_patch.rar.tolvane-resume")));
  // The size query, then three stretches of the archive; the drops cost nothing twice.
  const std::vector<std::int64_t> passed = line.BodyBytesPerConnection();
  ASSERT_EQ(passed.size(), 4u);
  EXPECT_EQ(passed[1] + passed[2] + passed[3], kSize);
  const std::string output = ReadFile("sync.log");
  EXPECT_NE(output.find("Скачиваю полный клиент " + line.Url("/full.rar") + " (3,00 ГБ)"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Продолжаю с 1,07 ГБ"), std::string::npos) << output;
  EXPECT_NE(output.find("Продолжаю с 2,15 ГБ"), std::string::npos) << output;
  EXPECT_NE(output.find("3,00 ГБ из 3,00 ГБ"), std::string::npos) << output;
  EXPECT_NE(output.find("Повтор через 1 с: " + line.Url("/full.rar")), std::string::npos) << output;
  EXPECT_TRUE(testing::WaitForFile(Path("game/unpacked.txt")));
  fs::remove(Path("game/full_patch.rar"));
}

// A patch script that cannot start fails the command with its file and why, after the archive.
TEST_F(SyncProcess, APatchScriptThatCannotStartIsNamedWithItsCause) {
  WriteFile("tree/full.rar", "archive");
  WriteFile("game/_settings.ini", "[main]\r\nUpdatesUrl=" + server_->Url("/") + "\r\nPatchUrl=" +
                                      server_->Url("/full.rar") + "\r\nPatchBat=unpack.sh\r\n");
  EXPECT_EQ(Wait(Start({"--full-patch"})), 1);
  EXPECT_EQ(ReadFile("game/full_patch.rar"), "archive");
  const std::string output = ReadFile("sync.log");
  EXPECT_NE(output.find("Не удалось запустить скрипт распаковки патча «" +
                        Path("game/unpack.sh").string() + "»: файл не найден."),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace tolvane
