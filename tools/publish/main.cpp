// tolvane-publish: makes and serves the tree that the launcher updates a game client from.

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_handle.h"
#include "platform/path.h"
#include "platform/terminal.h"
#include "publish/release/release_commands.h"
#include "publish/serve/serve.h"
#include "publish/tree/publisher.h"
#include "trust/trusted_comment.h"
#include "util/file_io.h"
#include "util/integer.h"

namespace {

using tolvane::publish::PublishOptions;

constexpr const char* kHelp = R"(tolvane-publish: publishes a game client for the Tolvane launcher

Usage:
  tolvane-publish build --client DIR --out DIR [--rev N] [options]
  tolvane-publish keygen --public FILE --secret FILE [--password-file FILE | --no-password]
  tolvane-publish serve DIR [--port N]
  tolvane-publish verify DIR [--public-key FILE]
  tolvane-publish sign DIR --key SECRET_KEY [--expires DAYS] [--channel NAME]
                       [--password-file FILE]
  tolvane-publish push DIR DESTINATION [--dry-run]

build: writes DIR/files.lst.bz2 and a .bz2 of every file of the client folder. A second build
into the same folder compresses only the files whose content changed since the first. Files of
1 MiB or more are also cut into chunks under DIR/chunks/ (packs, an index per file and the
revision's list), so that players fetch only the changed parts of them. The manifest is written
last, so a server that serves the folder never serves a half-made tree. A tree that players
could not use is refused with every fault named, and nothing is written.
  --client DIR         the game client folder to publish
  --out DIR            the published tree (outside the client folder)
  --rev N              the revision of this publication (default: the one after the tree's);
                       never below the tree's, and the tree's own again only when no file
                       outside the critical patterns changed (players check those only when the
                       revision moves)
  --critical PATTERN   files checked on every start of the launcher (files_critical); the
                       others are checked when the revision changes. Paths use "/"; "*" and
                       "?" stay in one folder, "**" crosses folders. May be repeated.
  --self NAME          the launcher's own executable in the client root (the self entry)
  --host ADDRESS=NAME  a hosts-file entry the launcher adds on the players' machines;
                       may be repeated (ModHosts is 1 when there is any)
  --threads N          compression threads (default: one per core)
  --checksum           reads every file to see whether it changed; otherwise a file whose size,
                       times and identity are as the last build found them is not read
  --keep-revisions K   the chunk lists of the K newest revisions stay (default 10, this one
                       included); indexes and packs that only older ones need are removed
  --sign SECRET_KEY    signs the manifest and the revision's chunk list with this minisign
                       secret key (from `keygen` or `minisign -G`): files.lst.bz2.minisig and
                       chunks/N.lst.minisig are written before the files they sign; a build
                       without it removes the signature of an earlier one, and says so
  --expires DAYS       the signed manifest counts as stale this many days after the build
  --channel NAME       the deployment (live, staging...) the signature names (default: live):
                       a launcher uses only manifests of its own channel, live unless it was
                       built for another (TOLVANE_UPDATER_CHANNEL)
  --password-file FILE the secret key's password (first line); otherwise it is asked for on
                       the terminal, or read from standard input

keygen: writes a minisign key pair: the public key (its second line is what the launcher is
built with, TOLVANE_UPDATER_PUBLIC_KEY) and the secret key, readable by its owner alone and
encrypted with a password as minisign does it; the password is asked for twice (two lines on
standard input when it is no terminal). Keep the secret key off the web server.

serve: serves a published tree on 127.0.0.1 for local trials until interrupted, writing a line
per request to standard output (method, target, status, bytes sent). In production,
serve the tree with any static web server or CDN (for example nginx with its root at the
folder); the launcher needs nothing else from the server.
  --port N             the port (default: a free one, printed at start)

verify: checks a published tree as players will find it, without changing it: every file's .bz2
decodes to the MD5 and size of its manifest line, the chunk and patch lists read, every index
and patch they name lies as named and makes its content from its packs. Each fault is named with
its file (exit 1); a tree that holds gets one line (exit 0).
  --public-key FILE    the key the launchers are built with (minisign .pub): every signature
                       must be there, by that key, over the file as it is, of its revision and
                       not expired

sign: signs a published tree again without building it (an expiry ran out, a new key, another
channel): the manifest and every chunk and patch list, each signature put in place in one step,
the manifest's last. The tree is checked first as verify does, and one that does not hold is
not signed. --expires, --channel (default: the one the manifest's signature names) and
--password-file are as for build.

push: puts a published tree on a server's folder or a mirror with rsync, or on an rclone remote,
in the order that never lets a player read a manifest naming what is not there yet: the content
first, then the chunk and patch lists with their signatures, the manifest's signature and the
manifest last; then what the tree no longer has is removed. The tree is checked first as verify
does, and one that does not hold is not pushed. Each step prints the command it runs.
  DESTINATION          a folder, [USER@]HOST:PATH or rsync://HOST/MODULE/PATH (rsync), or
                       rclone:REMOTE:PATH (rclone, with the remote of its own configuration)
  --dry-run            each tool says what it would send and remove; nothing changes
)";

// A command line that cannot be read.
int Usage(const std::string& message) {
  std::cerr << "tolvane-publish: " << message << "\n";
  return 2;
}

// What the program refused or could not do; a message of several lines names a fault a line.
int Failure(const std::string& message) {
  std::istringstream lines(message);
  for (std::string line; std::getline(lines, line);)
    std::cerr << "tolvane-publish: " << line << "\n";
  return 1;
}

// Progress is drawn only on a terminal; asked once.
bool ProgressShown() {
  static const bool shown = tolvane::platform::PrepareTerminal(stderr);
  return shown;
}

void ShowProgress(const tolvane::publish::PublishProgress& progress) {
  if (!ProgressShown()) return;
  const double part =
      progress.bytes_total ? static_cast<double>(progress.bytes_done) / progress.bytes_total : 1.0;
  const int filled = static_cast<int>(part * 30);
  std::fprintf(stderr, "\r[%-30s] %3d%%  %zu/%zu files", std::string(filled, '#').c_str(),
               static_cast<int>(part * 100), progress.files_done, progress.files_total);
  std::fflush(stderr);
}

// Sizes as an operator reads them: a delta of a few kilobytes is not "0.0 MB".
std::string Size(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1000000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else if (bytes >= 1000) {
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%u bytes", static_cast<unsigned>(bytes));
  }
  return text;
}

void PrintDelta(const tolvane::publish::DeltaReport& delta) {
  for (const std::string& note : delta.notes) std::fprintf(stderr, "delta: %s\n", note.c_str());
  const std::string growth = Size(delta.ChunkFolderGrowth());
  if (!delta.previous_revision) {
    std::printf("delta: %zu large file%s listed for delta updates; the chunk folder grew by %s\n",
                delta.large_files, delta.large_files == 1 ? "" : "s", growth.c_str());
    return;
  }
  std::printf(
      "delta: a player of revision %d downloads %s instead of %s; the chunk folder grew by "
      "%s\n",
      *delta.previous_revision, Size(delta.delta_download_bytes).c_str(),
      Size(delta.whole_download_bytes).c_str(), growth.c_str());
}

// The secret key's password: from a file, else typed (hidden) or piped in.
std::string Password(const std::string& password_file) {
  if (password_file.empty()) return tolvane::platform::ReadHiddenLine("Password: ");
  std::ifstream in(tolvane::platform::FromPlatformName(password_file), std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) {
    throw tolvane::publish::PublishError("cannot read the password file " + password_file);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A new key's password: from a file, else typed twice, so that a slip of the hand does not lock
// the key for good.
std::string NewPassword(const std::string& password_file) {
  if (!password_file.empty()) return Password(password_file);
  const std::string password = tolvane::platform::ReadHiddenLine("Password: ");
  if (tolvane::platform::ReadHiddenLine("Password (again): ") != password) {
    throw tolvane::publish::PublishError("the two passwords differ; no key was written");
  }
  return password;
}

void PrintReport(const tolvane::publish::PublishReport& report) {
  if (report.same_revision) {
    std::printf(
        "revision %d again: its normal files are as the tree had them, so players take only "
        "the critical files, the launcher and the hosts anew\n",
        report.revision);
  }
  const std::string compared =
      report.compared ? "; " + std::to_string(report.compared) + " read to compare" : "";
  std::printf(
      "published revision %d: %zu files (%zu compressed, %zu unchanged%s), %.1f MB -> %.1f MB\n",
      report.revision, report.files, report.compressed, report.reused, compared.c_str(),
      report.original_bytes / 1e6, report.published_bytes / 1e6);
  PrintDelta(report.delta);
  for (const std::string& warning : report.warnings) {
    std::fprintf(stderr, "tolvane-publish: warning: %s\n", warning.c_str());
  }
}

int Build(const std::vector<std::string>& args) {
  PublishOptions options;
  std::string secret_key;
  std::string password_file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--checksum") {
      options.checksum = true;
      continue;
    }
    if (i + 1 >= args.size()) return Usage("missing value after " + flag);
    const std::string& value = args[++i];
    if (flag == "--client") {
      options.client = tolvane::platform::FromPlatformName(value);
    } else if (flag == "--out") {
      options.out = tolvane::platform::FromPlatformName(value);
    } else if (flag == "--rev") {
      const auto revision = tolvane::ParseInteger(value);
      if (!revision || *revision < 1) {
        return Usage("--rev: '" + value + "' is not a revision (a whole number from 1)");
      }
      options.revision = *revision;
    } else if (flag == "--critical") {
      options.critical.push_back(value);
    } else if (flag == "--self") {
      options.self = value;
    } else if (flag == "--host") {
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos) return Usage("--host wants ADDRESS=NAME, not " + value);
      options.hosts.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (flag == "--sign") {
      secret_key = value;
    } else if (flag == "--password-file") {
      password_file = value;
    } else if (flag == "--expires") {
      const auto days = tolvane::ParseInteger(value);
      if (!days || *days <= 0) return Usage("--expires: '" + value + "' is not a number of days");
      options.expires_after_days = *days;
    } else if (flag == "--channel") {
      if (!tolvane::minisign::IsChannelName(value)) {
        return Usage("--channel: 1 to 64 letters, digits, '.', '_' or '-', not " + value);
      }
      options.channel = value;
    } else if (flag == "--keep-revisions") {
      const auto keep = tolvane::ParseInteger(value);
      if (!keep || *keep < 1) return Usage("--keep-revisions: '" + value + "' is not 1 or more");
      options.keep_revisions = static_cast<std::size_t>(*keep);
    } else if (flag == "--threads") {
      const auto threads = tolvane::ParseInteger(value);
      if (!threads) return Usage("--threads: '" + value + "' is not a number of threads");
      options.threads = static_cast<unsigned>(std::max(0, *threads));
    } else {
      return Usage("unknown option " + flag + " (see --help)");
    }
  }
  if (options.client.empty() || options.out.empty()) {
    return Usage("build needs --client and --out (see --help)");
  }
  if (options.expires_after_days > 0 && secret_key.empty()) return Usage("--expires needs --sign");
  if (!options.channel.empty() && secret_key.empty()) return Usage("--channel needs --sign");
  try {
    if (!secret_key.empty()) {
      options.signing_key =
          tolvane::publish::LoadSecretKey(tolvane::platform::FromPlatformName(secret_key),
                                          [&password_file] { return Password(password_file); });
    }
    const auto report = tolvane::publish::BuildTree(options, ShowProgress);
    if (ProgressShown()) std::fputc('\n', stderr);
    PrintReport(report);
    if (options.signing_key) {
      std::printf("signed for the channel %s\n",
                  std::string(tolvane::minisign::FollowedChannel(options.channel)).c_str());
    }
    return 0;
  } catch (const std::exception& error) {
    if (ProgressShown()) std::fputc('\n', stderr);
    return Failure(error.what());
  }
}

// The secret key file is made readable by its owner alone, whatever the umask, before anything
// secret is in it, and then written in place: a file made anew would take the umask's permissions
// again. Windows gives a new file the rights of its folder, which is what it has for this.
bool WriteSecretFile(const std::string& path, const std::string& text) {
  std::error_code error;
  if (!tolvane::WriteWholeFile(path, "")) return false;
  std::filesystem::permissions(
      tolvane::platform::FromPlatformName(path),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
  tolvane::platform::FileHandle file;
  return !error && file.Open(path, tolvane::platform::FileHandle::Access::kContinue) == 0 &&
         file.Write(text.data(), text.size()) == static_cast<std::int64_t>(text.size());
}

int KeyGen(const std::vector<std::string>& args) {
  std::string public_file;
  std::string secret_file;
  std::string password_file;
  bool no_password = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-password") {
      no_password = true;
      continue;
    }
    if (i + 1 >= args.size()) return Usage("missing value after " + args[i]);
    const std::string& value = args[++i];
    if (args[i - 1] == "--public") {
      public_file = value;
    } else if (args[i - 1] == "--secret") {
      secret_file = value;
    } else if (args[i - 1] == "--password-file") {
      password_file = value;
    } else {
      return Usage("unknown option " + args[i - 1] + " (see --help)");
    }
  }
  if (public_file.empty() || secret_file.empty()) {
    return Usage("keygen needs --public and --secret (see --help)");
  }
  for (const std::string& file : {public_file, secret_file}) {
    if (std::filesystem::exists(tolvane::platform::FromPlatformName(file))) {
      return Failure(file + " exists; a key is never overwritten");
    }
  }
  try {
    const std::string password = no_password ? std::string() : NewPassword(password_file);
    if (!no_password && password.empty()) return Failure("an empty password; use --no-password");
    const auto keys = tolvane::publish::GenerateKeyPair(password);
    if (!WriteSecretFile(secret_file, keys.secret_key) ||
        !tolvane::WriteWholeFile(public_file, keys.public_key)) {
      return Failure("cannot write the key files");
    }
    std::printf("public key (TOLVANE_UPDATER_PUBLIC_KEY): %s",
                keys.public_key.substr(keys.public_key.find('\n') + 1).c_str());
    return 0;
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}

std::atomic<bool> interrupted{false};

int Serve(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("serve needs the tree's folder (see --help)");
  int port = 0;
  if (args.size() != 1 && (args.size() != 3 || args[1] != "--port")) {
    return Usage(args.size() == 2 && args[1] == "--port"
                     ? "--port needs a value"
                     : "serve takes the tree's folder and --port N");
  }
  if (args.size() == 3) {
    const auto number = tolvane::ParseInteger(args[2]);
    if (!number || *number < 0 || *number > 65535) {
      return Usage("--port: '" + args[2] + "' is not a port number");
    }
    port = *number;
  }
  try {
    tolvane::publish::TreeServer server(tolvane::platform::FromPlatformName(args[0]), port,
                                        [](const std::string& line) {
                                          std::printf("%s\n", line.c_str());
                                          std::fflush(stdout);
                                        });
    std::printf("serving %s at http://127.0.0.1:%d/ (Ctrl-C stops)\n", args[0].c_str(),
                server.Port());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { interrupted = true; });
    std::signal(SIGTERM, [](int) { interrupted = true; });
    while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "--help";
  if (command == "build") return Build(args);
  if (command == "serve") return Serve(args);
  if (command == "keygen") return KeyGen(args);
  if (command == "verify") return tolvane::publish::VerifyCommand(args);
  if (command == "sign") return tolvane::publish::SignCommand(args, Password);
  if (command == "push") return tolvane::publish::PushCommand(args);
  std::fputs(kHelp, stdout);
  return command == "--help" || command == "-h" ? 0 : 2;
}
