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
#include <functional>
#include <string>
#include <thread>

#include "bzip2/bzip2_decoder.h"
#include "hosts/hosts_file.h"
#include "platform/desktop.h"
#include "platform/file_handle.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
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
#include "util/run_program.h"
#include "util/stream.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class PosixPlatform : public testing::Sandbox {};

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

TEST_F(PosixPlatform, TheDesktopShortcutStartsTheLauncherInTheGameFolder) {
  ::setenv("XDG_DESKTOP_DIR", Root().c_str(), 1);
  platform::CreateDesktopShortcut("Tolvane", "/games/l2 \"x\"/", "Tolvane Interlude");
  platform::CreateDesktopShortcut("", "/games", "nothing is made for an empty name");
  ::unsetenv("XDG_DESKTOP_DIR");
  const std::string entry = ReadFile("Tolvane.desktop");
  EXPECT_NE(entry.find("Name=Tolvane\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Comment=Tolvane Interlude\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Path=/games/l2 \"x\"/\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\""), std::string::npos) << entry;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root()), {}), 1);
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
