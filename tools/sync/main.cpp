// tolvane-sync: one update run of a game folder without a window, reading _settings.ini exactly
// as the launcher does and storing the reached revision the same way.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/terminal.h"
#include "run/update_run.h"
#include "settings/download_settings.h"
#include "settings/settings_table.h"
#include "sync/full_client_command.h"
#include "sync/sync_texts.h"
#include "sync/terminal_view.h"
#include "texts/status_texts.h"
#include "transfer/download_pace.h"
#include "trust/minisign.h"
#include "trust/trusted_comment.h"
#include "util/cp1251.h"
#include "util/integer.h"
#include "util/local_path.h"
#include "worker/plain_main_loop.h"

namespace {

constexpr const char* kHelp =
    R"(tolvane-sync: brings a game folder up to what its update server publishes

Usage: tolvane-sync [--dir FOLDER] [--full-check] [--hosts-only] [--hosts-dir FOLDER]
                    [--public-key KEY]... [--channel NAME] [--jobs N] [--limit-rate KIB]
                    [--no-delta] [--full-patch]

  --dir FOLDER        the game folder (default: the current directory); it holds _settings.ini
  --full-check        check every published file, not only the critical ones
  --hosts-only        only map the manifest's host names in the hosts file (run it as root or
                      administrator when the update run could not)
  --hosts-dir FOLDER  the folder of the hosts file to change (default: the system's, /etc);
                      for containers and trials
  --public-key KEY    trust manifests signed with this minisign public key (the base64 line of
                      minisign.pub), besides the keys this build trusts; with any key, a manifest
                      must carry a valid signature (files.lst.bz2.minisig) or nothing is changed
  --channel NAME      use a signed manifest only when its signature names this channel
                      (tolvane-publish build --channel NAME) instead of the build's own (live
                      unless it was built for another); a manifest of another deployment signed
                      with the same key (a staging tree, say) is refused; needs a key
  --jobs N            extract and check on N threads ahead of each file's turn, and decode a
                      large .bz2 on N threads (default: one per core; 1: one file at a time)
  --limit-rate KIB    cap the download speed at KIB KiB/s (default: LimitRate in
                      _settings.ini; 0: no cap)
  --no-delta          download every changed file whole, even a large one the server publishes
                      in parts (by default only its changed parts are fetched when the folder
                      has an older or damaged copy)
  --full-patch        instead of an update run, download the full client archive (PatchUrl)
                      into full_patch.rar, check its signature (PatchUrl.minisig) when keys are
                      trusted, and start the patch script (PatchBat); a cut download, or one
                      stopped with Ctrl-C, is taken up where it stopped by the next run

When the hosts file may not be written, the run asks for the administrator's rights for that one
step (pkexec, or the elevation prompt) where it can ask, and goes on with the files either way.
Each failure's reason is printed on standard error, and each run appends to the log in
$XDG_STATE_HOME/tolvane (~/.local/state/tolvane; %LOCALAPPDATA%\Tolvane on Windows).

Exit status: 0 when every file was updated or nothing had to be (with --full-patch: when the
archive was stored, checked and its script started), 1 otherwise.
)";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool full_check = false;
  bool hosts_only = false;
  bool full_client = false;
  bool delta = true;
  // The build's keys: checked when it was configured, so they read.
  std::vector<tolvane::minisign::PublicKey> trusted_keys =
      tolvane::minisign::ParsePublicKeyList(TOLVANE_TRUSTED_KEYS)
          .value_or(std::vector<tolvane::minisign::PublicKey>{tolvane::minisign::PublicKey{}});
  std::string channel = TOLVANE_CHANNEL;
  bool channel_given = false;
  std::optional<std::string> hosts_folder;
  int jobs = 0;
  std::optional<std::int64_t> limit_rate;  // KiB/s; nothing: the settings file's
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--full-check") {
      full_check = true;
    } else if (arg == "--hosts-only") {
      hosts_only = true;
    } else if (arg == "--full-patch") {
      full_client = true;
    } else if (arg == "--no-delta") {
      delta = false;
    } else if (arg == "--public-key" && i + 1 < argc) {
      std::string why;
      const auto key = tolvane::minisign::ParsePublicKey(argv[++i], &why);
      if (!key) return Fail(std::string("--public-key: ") + why);
      trusted_keys.push_back(*key);
    } else if (arg == "--channel" && i + 1 < argc) {
      channel = argv[++i];
      channel_given = true;
      if (!tolvane::minisign::IsChannelName(channel)) {
        return Fail("--channel: 1 to 64 letters, digits, '.', '_' or '-'");
      }
    } else if (arg == "--jobs" && i + 1 < argc) {
      const std::optional<std::int32_t> count = tolvane::ParseInteger(argv[++i]);
      if (!count || *count < 1 || *count > 256) return Fail("--jobs: a number from 1 to 256");
      jobs = *count;
    } else if (arg == "--limit-rate" && i + 1 < argc) {
      limit_rate = tolvane::ParseInteger64(argv[++i]);
      if (!limit_rate || *limit_rate < 0 || *limit_rate >= (std::int64_t{1} << 40)) {
        return Fail("--limit-rate: a speed in KiB/s, 0 for none");
      }
    } else if (arg == "--hosts-dir" && i + 1 < argc) {
      hosts_folder = argv[++i];
    } else if (arg == "--dir" && i + 1 < argc) {
      if (tolvane::platform::ChangeDirectory(argv[++i]) != 0) {
        return Fail(std::string("cannot enter ") + argv[i]);
      }
    } else {
      std::fputs(kHelp, arg == "--help" || arg == "-h" ? stdout : stderr);
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }

  // The build's own channel is there whether or not the build trusts keys; only one asked for
  // here, that could not be checked, is a mistake worth stopping for.
  if (channel_given && trusted_keys.empty()) {
    return Fail("--channel needs --public-key: only a signed manifest names its channel");
  }

  tolvane::SettingsTable settings;
  if (!tolvane::LoadSettings(settings)) {
    const std::string folder = tolvane::platform::CurrentDirectory();
    return Fail(tolvane::sync_texts::SettingsNotFound(
        tolvane::Cp1251ToUtf8(tolvane::LocalNameToCp1251(folder))));
  }
  tolvane::DownloadPace::Shared().SetBytesPerSecond(
      limit_rate.value_or(tolvane::LimitRateSetting(settings[tolvane::siBaseDir])) * 1024);

  if (full_client) {
    try {
      return tolvane::sync::RunFullClientDownload(settings, trusted_keys, stdout,
                                                  tolvane::platform::PrepareTerminal(stdout));
    } catch (const std::exception& error) {
      return Fail(error.what());
    }
  }

  tolvane::PlainMainLoop loop;
  tolvane::sync::TerminalView view(stdout, tolvane::platform::PrepareTerminal(stdout),
                                   [&settings](std::int32_t revision) {
                                     tolvane::StoreRevision(settings, std::to_string(revision));
                                   });
  std::weak_ptr<tolvane::WorkerThread> running;
  try {
    // The launcher is a file like any other here: nothing is started or ended.
    auto worker = std::make_shared<tolvane::UpdateWorker>(
        loop, view,
        tolvane::RunOptionsFrom(settings, {.full_check = full_check,
                                           .self_by_script = false,
                                           .hosts_folder = hosts_folder,
                                           .hosts_only = hosts_only,
                                           .jobs = jobs,
                                           .trusted_keys = trusted_keys,
                                           .channel = channel,
                                           .delta = delta}));
    worker->OnEnded([&loop] { loop.Quit(); });
    running = worker;
    worker->Start();
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  loop.Run();
  tolvane::WorkerThread::AwaitGone(running);

  for (const std::string& reason : view.Reasons()) {
    std::fprintf(stderr, "%s\n", tolvane::Cp1251ToUtf8(reason).c_str());
  }
  const std::string& status = view.FinalStatus();
  const bool success =
      view.Unlocked() && view.Reasons().empty() && status != tolvane::texts::kUpdateFailed;
  if (!view.Unlocked()) std::fprintf(stderr, "the update run stopped on an error\n");
  return success ? 0 : 1;
}
