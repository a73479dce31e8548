// tolvane-sync: one update run of a game folder without a window, reading _settings.ini exactly
// as the launcher does and storing the reached revision the same way.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/terminal.h"
#include "run/update_run.h"
#include "settings/download_settings.h"
#include "settings/settings_table.h"
#include "sync/exit_codes.h"
#include "sync/full_client_command.h"
#include "sync/json_view.h"
#include "sync/sync_texts.h"
#include "sync/terminal_view.h"
#include "transfer/download_pace.h"
#include "trust/minisign.h"
#include "trust/trusted_comment.h"
#include "util/cp1251.h"
#include "util/integer.h"
#include "util/local_path.h"
#include "worker/plain_main_loop.h"

namespace {

namespace sync = tolvane::sync;
namespace sync_texts = tolvane::sync_texts;

const tolvane::cli::Program program("tolvane-sync");

// Where a failure before the run is told: after the program's name on standard error, or with
// --json as the one JSON line of the output. Set once the command line is read.
bool json_output = false;

// A failure on standard error, after the program's name as the command line's tools print it.
void PrintFailure(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program.Name().c_str(), message.c_str());
}

int Fail(const std::string& message, int code) {
  if (json_output) {
    sync::PrintJsonError(stdout, message, code);
  } else {
    PrintFailure(message);
  }
  return code;
}

int UsageError(const std::string& message) { return Fail(message, sync::kExitUsage); }

// Set by the first Ctrl-C (SIGINT) or SIGTERM: the run ends at its next step, cleanly. A second one
// ends the process at once, as if nothing had caught the first.
std::atomic<bool> stop_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void AskToStop(int signal_number) {
  stop_asked.store(true);
  std::signal(signal_number, SIG_DFL);
}

struct Command {
  bool full_check = false;
  bool hosts_only = false;
  bool full_client = false;
  bool delta = true;
  bool json = false;
  // The build's keys: checked when it was configured, so they read.
  std::vector<tolvane::minisign::PublicKey> trusted_keys =
      tolvane::minisign::ParsePublicKeyList(TOLVANE_TRUSTED_KEYS)
          .value_or(std::vector<tolvane::minisign::PublicKey>{tolvane::minisign::PublicKey{}});
  std::string channel = TOLVANE_CHANNEL;
  bool channel_given = false;
  std::optional<std::string> game_folder;
  std::optional<std::string> hosts_folder;
  int jobs = 0;
  std::optional<std::int64_t> limit_rate;  // KiB/s; nothing: the settings file's
};

// A path of the command line as the current folder, not the game folder, takes it.
std::string FromCurrentFolder(const std::string& path) {
  return tolvane::platform::ToPlatformName(
      std::filesystem::absolute(tolvane::platform::FromPlatformName(path)));
}

// The option `option` that takes a value, with `value`: what is wrong with it, if anything.
std::optional<std::string> TakeValue(const std::string& option, const std::string& value,
                                     Command& command) {
  if (option == "--public-key") {
    std::string why;
    const auto key = tolvane::minisign::ParsePublicKey(value, &why);
    if (!key) return sync_texts::kBadPublicKey + why;
    command.trusted_keys.push_back(*key);
  } else if (option == "--channel") {
    command.channel = value;
    command.channel_given = true;
    if (!tolvane::minisign::IsChannelName(value)) return sync_texts::kBadChannel;
  } else if (option == "--jobs") {
    const std::optional<std::int32_t> count = tolvane::ParseInteger(value);
    if (!count || *count < 1 || *count > 256) return sync_texts::kBadJobs;
    command.jobs = *count;
  } else if (option == "--limit-rate") {
    command.limit_rate = tolvane::ParseInteger64(value);
    const std::optional<std::int64_t>& rate = command.limit_rate;
    if (!rate || *rate < 0 || *rate >= (std::int64_t{1} << 40)) return sync_texts::kBadLimitRate;
  } else if (option == "--hosts-dir") {
    command.hosts_folder = FromCurrentFolder(value);
  } else if (option == "--dir") {
    command.game_folder = value;
  }
  return std::nullopt;
}

constexpr tolvane::cli::OptionSpec kOptions[] = {
    {"--dir", true},         {"--full-check", false}, {"--hosts-only", false},
    {"--hosts-dir", true},   {"--public-key", true},  {"--channel", true},
    {"--jobs", true},        {"--limit-rate", true},  {"--no-delta", false},
    {"--full-patch", false}, {"--json", false},
};

// A call the shared reader could not read, in this program's words.
std::string WrongCallText(const tolvane::cli::WrongCall& wrong) {
  using Fault = tolvane::cli::WrongCall::Fault;
  switch (wrong.fault()) {
    case Fault::kMissingValue:
      return sync_texts::MissingValue(wrong.word());
    case Fault::kValueOfAFlag:
      return sync_texts::FlagTakesNoValue(wrong.word());
    case Fault::kUnknownOption:
    case Fault::kOther:
      break;
  }
  return sync_texts::UnknownOption(wrong.word());
}

// The options read into `command`, in their order; an exit status when the program ends here.
std::optional<int> TakeOptions(const tolvane::cli::Arguments& args, Command& command) {
  // tolvane-sync takes no operands: a word that is none of its options is a mistake.
  if (!args.operands.empty()) return UsageError(sync_texts::UnknownOption(args.operands.front()));
  for (const auto& [option, value] : args.options) {
    if (const auto wrong = TakeValue(option, value, command)) return UsageError(*wrong);
  }
  command.full_check = args.Has("--full-check");
  command.hosts_only = args.Has("--hosts-only");
  command.full_client = args.Has("--full-patch");
  command.delta = !args.Has("--no-delta");
  // The build's own channel is there whether or not the build trusts keys; only one asked for
  // here, that could not be checked, is a mistake worth stopping for.
  if (command.channel_given && command.trusted_keys.empty()) {
    return UsageError(sync_texts::kChannelNeedsKey);
  }
  return std::nullopt;
}

// Reads the command line into `command`; an exit status when the program ends here.
std::optional<int> ParseCommand(int argc, char** argv, Command& command) {
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  tolvane::cli::Arguments args;
  try {
    args = tolvane::cli::Parse(words, kOptions);
  } catch (const tolvane::cli::WrongCall& wrong) {
    // The call could not be read, but a script that asked for JSON reads its error as JSON too.
    json_output = std::find(words.begin(), words.end(), "--json") != words.end();
    return UsageError(WrongCallText(wrong));
  }
  if (args.help) return program.PrintHelp(sync_texts::kHelp);
  if (args.version) return program.PrintVersion();
  command.json = args.Has("--json");
  json_output = command.json;
  return TakeOptions(args, command);
}

// What is wrong with the settings' server, if anything: a run without one would fail as if the
// connection had.
std::optional<std::string> UpdatesUrlProblem(const std::string& url) {
  if (url.empty()) return sync_texts::kUpdatesUrlMissing;
  std::string scheme = url.substr(0, url.find("://") + 3);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http://" || scheme == "https://") return std::nullopt;
  return sync_texts::UpdatesUrlNotHttp(tolvane::Cp1251ToUtf8(url));
}

// The update run with `view`, until it has ended; false when it could not start (and said why).
bool RunWith(const Command& command, const tolvane::SettingsTable& settings,
             tolvane::UpdateView& view, tolvane::PlainMainLoop& loop) {
  std::weak_ptr<tolvane::WorkerThread> running;
  try {
    // The launcher is a file like any other here: nothing is started or ended.
    auto worker = std::make_shared<tolvane::UpdateWorker>(
        loop, view,
        tolvane::RunOptionsFrom(settings, {.full_check = command.full_check,
                                           .self_by_script = false,
                                           .hosts_folder = command.hosts_folder,
                                           .hosts_only = command.hosts_only,
                                           .jobs = command.jobs,
                                           .trusted_keys = command.trusted_keys,
                                           .channel = command.channel,
                                           .delta = command.delta,
                                           .stop = &stop_asked}));
    worker->OnEnded([&loop] { loop.Quit(); });
    running = worker;
    worker->Start();
  } catch (const std::exception& error) {
    Fail(error.what(), sync::kExitFailed);
    return false;
  }
  loop.Run();
  tolvane::WorkerThread::AwaitGone(running);
  return true;
}

// The revision reached, stored as the launcher stores it.
auto RevisionStore(const tolvane::SettingsTable& settings) {
  return [&settings](std::int32_t revision) {
    tolvane::StoreRevision(settings, std::to_string(revision));
  };
}

int RunUpdate(const Command& command, const tolvane::SettingsTable& settings, bool interactive) {
  tolvane::PlainMainLoop loop;
  sync::TerminalView view(stdout, interactive, RevisionStore(settings));
  if (!RunWith(command, settings, view, loop)) return sync::kExitFailed;
  for (const std::string& reason : view.Reasons()) PrintFailure(tolvane::Cp1251ToUtf8(reason));
  if (!view.Unlocked() || !view.Summary()) {
    return Fail(sync_texts::kRunStoppedOnError, sync::kExitFailed);
  }
  return sync::ExitCodeOf(*view.Summary());
}

// The same run told as JSON lines; its reasons are among them.
int RunUpdateAsJson(const Command& command, const tolvane::SettingsTable& settings) {
  tolvane::PlainMainLoop loop;
  sync::JsonView view(stdout, RevisionStore(settings));
  if (!RunWith(command, settings, view, loop)) return sync::kExitFailed;
  const int code =
      view.Unlocked() && view.Summary() ? sync::ExitCodeOf(*view.Summary()) : sync::kExitFailed;
  view.Outcome(code);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const bool interactive = tolvane::platform::PrepareTerminal(stdout);
  if (!interactive) tolvane::platform::PassOnEachLine(stdout);
  Command command;
  if (const std::optional<int> ended = ParseCommand(argc, argv, command)) return *ended;
  if (command.game_folder && tolvane::platform::ChangeDirectory(*command.game_folder) != 0) {
    return UsageError(sync_texts::CannotEnterFolder(*command.game_folder));
  }

  tolvane::SettingsTable settings;
  if (!tolvane::LoadSettings(settings)) {
    const std::string folder = tolvane::platform::CurrentDirectory();
    return UsageError(
        sync_texts::SettingsNotFound(tolvane::Cp1251ToUtf8(tolvane::LocalNameToCp1251(folder))));
  }
  tolvane::DownloadPace::Shared().SetBytesPerSecond(
      command.limit_rate.value_or(tolvane::LimitRateSetting(settings[tolvane::siBaseDir])) * 1024);

  if (!command.full_client) {
    if (const auto problem = UpdatesUrlProblem(settings[tolvane::siUpdatesUrl])) {
      return UsageError(*problem);
    }
  }
  std::signal(SIGINT, AskToStop);
  std::signal(SIGTERM, AskToStop);
  if (command.full_client) {
    try {
      return sync::RunFullClientDownload(settings, {.keys = command.trusted_keys,
                                                    .out = stdout,
                                                    .interactive = interactive,
                                                    .json = command.json,
                                                    .stop = &stop_asked});
    } catch (const std::exception& error) {
      return Fail(error.what(), sync::kExitFailed);
    }
  }
  return command.json ? RunUpdateAsJson(command, settings)
                      : RunUpdate(command, settings, interactive);
}
