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
      if (!key) return Fail(tolvane::sync_texts::kBadPublicKey + why);
      trusted_keys.push_back(*key);
    } else if (arg == "--channel" && i + 1 < argc) {
      channel = argv[++i];
      channel_given = true;
      if (!tolvane::minisign::IsChannelName(channel)) {
        return Fail(tolvane::sync_texts::kBadChannel);
      }
    } else if (arg == "--jobs" && i + 1 < argc) {
      const std::optional<std::int32_t> count = tolvane::ParseInteger(argv[++i]);
      if (!count || *count < 1 || *count > 256) return Fail(tolvane::sync_texts::kBadJobs);
      jobs = *count;
    } else if (arg == "--limit-rate" && i + 1 < argc) {
      limit_rate = tolvane::ParseInteger64(argv[++i]);
      if (!limit_rate || *limit_rate < 0 || *limit_rate >= (std::int64_t{1} << 40)) {
        return Fail(tolvane::sync_texts::kBadLimitRate);
      }
    } else if (arg == "--hosts-dir" && i + 1 < argc) {
      hosts_folder = argv[++i];
    } else if (arg == "--dir" && i + 1 < argc) {
      if (tolvane::platform::ChangeDirectory(argv[++i]) != 0) {
        return Fail(tolvane::sync_texts::CannotEnterFolder(argv[i]));
      }
    } else {
      std::fputs(tolvane::sync_texts::kHelp, arg == "--help" || arg == "-h" ? stdout : stderr);
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }

  // The build's own channel is there whether or not the build trusts keys; only one asked for
  // here, that could not be checked, is a mistake worth stopping for.
  if (channel_given && trusted_keys.empty()) {
    return Fail(tolvane::sync_texts::kChannelNeedsKey);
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
  if (!view.Unlocked()) std::fprintf(stderr, "%s\n", tolvane::sync_texts::kRunStoppedOnError);
  return success ? 0 : 1;
}
