// tolvane-publish: makes and serves the tree that the launcher updates a game client from.

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "platform/file_handle.h"
#include "platform/path.h"
#include "platform/terminal.h"
#include "publish/progress_view.h"
#include "publish/release/release_commands.h"
#include "publish/serve/serve.h"
#include "publish/tree/publisher.h"
#include "publish/tree/rollback.h"
#include "publish/tree/size_text.h"
#include "trust/trusted_comment.h"
#include "util/file_io.h"
#include "util/integer.h"

namespace {

using tolvane::publish::PublishOptions;

// Printed alone on standard error when the program is called without a word, and at the head of
// the full help. The list of commands is written by hand, so a new row in kCommands needs a line
// here too.
constexpr std::string_view kUsage =
    R"(tolvane-publish: publishes a game client for the Tolvane launcher

Usage:
  tolvane-publish build --client DIR --out DIR [--rev N] [options]
  tolvane-publish keygen --public FILE --secret FILE [--password-file FILE | --no-password]
  tolvane-publish serve DIR [--port N]
  tolvane-publish verify DIR [--public-key FILE]
  tolvane-publish sign DIR --key SECRET_KEY [--expires DAYS] [--channel NAME]
                       [--password-file FILE]
  tolvane-publish push DIR DESTINATION [--dry-run]
  tolvane-publish rollback DIR --to REV [--rev N] [--sign SECRET_KEY ...] [--keep-revisions K]

Each command tells more with --help; --version prints the release.
)";

// The defaults named here are not set in this file: an option that is absent leaves its
// PublishOptions field untouched, so this text has to change together with those defaults.
constexpr std::string_view kBuildHelp =
    R"(build: writes DIR/files.lst.bz2 and a .bz2 of every file of the client folder. A second build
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
  --list               names every file added, changed or removed (otherwise the largest few)
  --dry-run            does every check and comparison of the build and says what it would
                       publish (the revision, the files added, changed and removed, what it
                       would compress), writing nothing; exit 1 with every fault a build names
  --keep-revisions K   the chunk lists of the K newest revisions stay (default 10, this one
                       included), with what a rollback to them needs; indexes and packs that
                       only older ones need are removed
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
)";

// Like the other help texts it ends with a line break, on which FullHelp relies for the blank line
// between two commands.
constexpr std::string_view kKeygenHelp =
    R"(keygen: writes a minisign key pair: the public key (its second line is what the launcher is
built with, TOLVANE_UPDATER_PUBLIC_KEY) and the secret key, readable by its owner alone and
encrypted with a password as minisign does it; the password is asked for twice (two lines on
standard input when it is no terminal). Keep the secret key off the web server.
)";

// The default port of the text is the 0 that Serve passes on when --port is absent.
constexpr std::string_view kServeHelp =
    R"(serve: serves a published tree on 127.0.0.1 for local trials until interrupted, writing a line
per request to standard output (method, target, status, bytes sent). In production,
serve the tree with any static web server or CDN (for example nginx with its root at the
folder); the launcher needs nothing else from the server.
  --port N             the port (default: a free one, printed at start)
)";

// The options of verify, sign and push are declared outside this file, in the arrays that
// kCommands names, so these three texts must be kept in step with them by hand.
constexpr std::string_view kVerifyHelp =
    R"(verify: checks a published tree as players will find it, without changing it: every file's .bz2
decodes to the MD5 and size of its manifest line, the chunk and patch lists read, every index
and patch they name lies as named and makes its content from its packs; the manifest lists no
path twice or in two sections, and its digests and sizes read; every revision kept for rollbacks
reads, and the content of each small file it names that the tree no longer serves is kept and
decodes to its MD5. Each fault is named with its file (exit 1); a tree that holds gets one line
(exit 0). Files of chunks/ that nothing names are warned of (a fault only when one cannot be
read).
  --public-key FILE    the key the launchers are built with (minisign .pub): every signature
                       must be there, by that key, over the file as it is, of its revision and
                       not expired
)";

constexpr std::string_view kSignHelp =
    R"(sign: signs a published tree again without building it (an expiry ran out, a new key, another
channel): the manifest and every chunk and patch list, each signature put in place in one step,
the manifest's last. The tree is checked first as verify does, and one that does not hold is
not signed. --expires, --channel (default: the one the manifest's signature names) and
--password-file are as for build.
)";

constexpr std::string_view kPushHelp =
    R"(push: puts a published tree on a server's folder or a mirror with rsync, or on an rclone remote,
in the order that never lets a player read a manifest naming what is not there yet: the content
first, then the chunk and patch lists with their signatures, the manifest's signature and the
manifest last; then what the tree no longer has is removed. The tree is checked first as verify
does, and one that does not hold is not pushed. Each step prints the command it runs.
  DESTINATION          a folder, [USER@]HOST:PATH or rsync://HOST/MODULE/PATH (rsync), or
                       rclone:REMOTE:PATH (rclone, with the remote of its own configuration)
  --dry-run            each tool says what it would send and remove; nothing changes
)";

// The options said to be as for build really are read by the same code: RollBack uses
// ReadBuildOptions, SigningMisuse and BuildShown, so a change of their meaning there changes both
// commands.
constexpr std::string_view kRollbackHelp =
    R"(rollback: publishes the content of an earlier revision again, as a new revision above the
tree's, so that players who took a bad revision go back to the good content (a launcher that
trusts a key takes no revision below the one it has). Each build keeps what this needs for the
revisions whose chunk lists it keeps (--keep-revisions): the revision's manifest as
chunks/N.files.lst.bz2, and the .bz2 of each small file it replaced or removed as
chunks/<md5>.bz2. The revision's client is made in a work folder beside the tree, every file
checked against its MD5, and built as build does, with that revision's launcher, hosts and
critical files; the work folder is removed afterwards. Nothing is written when the tree lacks
any of the contents, and each missing one is named. A tree built before builds kept their
manifests has no revision to go back to until its next builds.
  --to REV             the revision whose content comes back (one the tree keeps)
  --rev N              the new revision (default: the one after the tree's); above the tree's
  --sign, --expires, --channel, --password-file, --keep-revisions, --threads
                       as for build
)";

const tolvane::cli::Program program("tolvane-publish");

using tolvane::publish::BytesText;

// Prints one of four summaries, tested in this order: no earlier revision to compare with, nothing
// to download, changed files fetched whole, and some files fetched by their parts. The optional
// previous revision is dereferenced only after the first test has returned.
void PrintDelta(const tolvane::publish::DeltaReport& delta) {
  // Notes go to standard error, so that standard output keeps just the summary line.
  for (const std::string& note : delta.notes) std::fprintf(stderr, "delta: %s\n", note.c_str());
  const std::string growth = BytesText(delta.ChunkFolderGrowth());
  // Without an earlier revision there are no players to reckon a download for, so only the number
  // of large files and the growth are told.
  if (!delta.previous_revision) {
    std::printf("delta: %zu large file%s listed for delta updates; the chunk folder grew by %s\n",
                delta.large_files, delta.large_files == 1 ? "" : "s", growth.c_str());
    return;
  }
  if (delta.delta_download_bytes == 0) {
    std::printf("delta: a player of revision %d downloads nothing; the chunk folder grew by %s\n",
                *delta.previous_revision, growth.c_str());
    return;
  }
  // Without a file by its parts, the figure is the whole files' and the lists its launcher read.
  if (delta.by_parts == 0) {
    std::printf(
        "delta: a player of revision %d downloads %s, every changed file whole; the chunk folder "
        "grew by %s\n",
        *delta.previous_revision, BytesText(delta.delta_download_bytes).c_str(), growth.c_str());
    return;
  }
  // Here at least one file goes by its parts, so the comparison with the whole download says
  // something. With by_parts 1 the line reads "1 file by its parts", with 2 "2 files by its
  // parts".
  std::printf(
      "delta: a player of revision %d downloads %s instead of %s (%zu file%s by its parts); the "
      "chunk folder grew by %s\n",
      *delta.previous_revision, BytesText(delta.delta_download_bytes).c_str(),
      BytesText(delta.whole_download_bytes).c_str(), delta.by_parts, delta.by_parts == 1 ? "" : "s",
      growth.c_str());
}

// The secret key's password: from a file, else typed (hidden) or piped in.
std::string Password(const std::string& password_file) {
  // An empty name means that no --password-file was given.
  if (password_file.empty()) return tolvane::platform::ReadHiddenLine("Password: ");
  // Binary mode keeps the bytes as they are on every platform, so a carriage return is dealt with
  // below and not by the stream.
  std::ifstream in(tolvane::platform::FromPlatformName(password_file), std::ios::binary);
  std::string line;
  // An empty file fails at getline and is an error, while a file whose first line is blank gives
  // an empty password. Later lines are not read.
  if (!in || !std::getline(in, line)) {
    throw tolvane::publish::PublishError("cannot read the password file " + password_file);
  }
  // A file saved with Windows line ends would otherwise give a password with one character too
  // many: "abc\r\n" is read as "abc\r" and becomes "abc". Spaces are kept as part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A new key's password: from a file, else typed twice, so that a slip of the hand does not lock
// the key for good.
std::string NewPassword(const std::string& password_file) {
  // A password from a file is not confirmed, as nothing is typed. Password does the reading, so a
  // key made from a file opens again with the same file.
  if (!password_file.empty()) return Password(password_file);
  const std::string password = tolvane::platform::ReadHiddenLine("Password: ");
  // The comparison comes before any key is generated, so a slip leaves no files behind.
  if (tolvane::platform::ReadHiddenLine("Password (again): ") != password) {
    throw tolvane::publish::PublishError("the two passwords differ; no key was written");
  }
  return password;
}

// The files named when the whole list is not asked for: the largest say most of what moved.
constexpr std::size_t kNamedChanges = 3;

// One line per kind: its count and size, and the largest by name (all of them with --list, a
// line each).
void PrintChanges(const char* kind, const std::vector<tolvane::publish::FileChange>& changes,
                  bool whole_list) {
  // A kind without changes prints no line at all.
  if (changes.empty()) return;
  std::uint64_t bytes = 0;
  // The total covers the whole list, also the files that are not named below.
  for (const auto& change : changes) bytes += change.size;
  std::printf("%s %zu file%s (%s)", kind, changes.size(), changes.size() == 1 ? "" : "s",
              BytesText(bytes).c_str());
  if (whole_list) {
    std::printf(":\n");
    for (const auto& change : changes) {
      std::printf("  %s (%s)\n", change.name.c_str(), BytesText(change.size).c_str());
    }
    return;
  }
  // Takes the entries from the front as they come; nothing is sorted here, so the caller's list
  // must already have the largest first.
  const std::size_t named = std::min(changes.size(), kNamedChanges);
  for (std::size_t i = 0; i < named; ++i) {
    // The first name follows a colon and the others a comma. Five changes give ": a (..), b (..),
    // c (..)" and then " and 2 more".
    std::printf("%s%s (%s)", i ? ", " : ": ", changes[i].name.c_str(),
                BytesText(changes[i].size).c_str());
  }
  // Left out when the names already cover the list, so three changes or fewer get no pointer to
  // --list.
  if (changes.size() > named)
    std::printf(" and %zu more (--list names all)", changes.size() - named);
  std::printf("\n");
}

// Looks at the three lists of files alone. A build can still publish a new revision when this is
// true, which is why the callers word that case as "no file changed" and not as "nothing
// published".
bool NothingChanged(const tolvane::publish::PublishReport& report) {
  return report.added.empty() && report.changed.empty() && report.removed.empty();
}

// The revision, and what the build adds, changes and removes; the same for a dry run.
void PrintRevisionAndChanges(const tolvane::publish::PublishReport& report, bool whole_list) {
  // Said before the counts, because it tells that players will not check their normal files for
  // this publication.
  if (report.same_revision) {
    std::printf(
        "revision %d again: its normal files are as the tree had them, so players take only "
        "the critical files, the launcher and the hosts anew\n",
        report.revision);
  }
  // Empty when no file was read for comparison, so the brackets of the lines below close without a
  // "0 read to compare".
  const std::string compared =
      report.compared ? "; " + std::to_string(report.compared) + " read to compare" : "";
  if (report.dry_run) {
    // A dry run has no published size to show, so it gives the size of what would be compressed in
    // place of the two totals.
    std::printf("would publish revision %d: %zu files (%zu to compress, %s; %zu unchanged%s)\n",
                report.revision, report.files, report.compressed,
                BytesText(report.compressed_bytes).c_str(), report.reused, compared.c_str());
  } else {
    // The totals are in decimal megabytes: 12,340,000 bytes print as 12.3 MB. Dividing by 1e6 also
    // turns the integers into the double that %.1f needs.
    std::printf(
        "published revision %d: %zu files (%zu compressed, %zu unchanged%s), %.1f MB -> %.1f "
        "MB\n",
        report.revision, report.files, report.compressed, report.reused, compared.c_str(),
        report.original_bytes / 1e6, report.published_bytes / 1e6);
  }
  PrintChanges("added", report.added, whole_list);
  PrintChanges("changed", report.changed, whole_list);
  PrintChanges("removed", report.removed, whole_list);
}

// Standard error again, with the program's name in front, so that warnings are seen even when
// standard output goes to a log.
void PrintWarnings(const tolvane::publish::PublishReport& report) {
  for (const std::string& warning : report.warnings) {
    std::fprintf(stderr, "tolvane-publish: warning: %s\n", warning.c_str());
  }
}

// The last line is the dry run's own, after the warnings: a log shows plainly that nothing was
// written.
void PrintDryRun(const tolvane::publish::PublishReport& report, bool whole_list) {
  PrintRevisionAndChanges(report, whole_list);
  // A first build has no earlier revision to name, so the optional is tested before it is
  // dereferenced. No download figures are printed for a dry run.
  if (NothingChanged(report) && report.delta.previous_revision) {
    std::printf("no file changed since revision %d\n", *report.delta.previous_revision);
  }
  PrintWarnings(report);
  std::printf("dry run: nothing was written\n");
}

// Leads a dry run to its own wording, so a caller hands over the report without asking which kind
// it is. Both ways share PrintRevisionAndChanges and end with the warnings, save for the dry run's
// closing line.
void PrintReport(const tolvane::publish::PublishReport& report, bool whole_list) {
  if (report.dry_run) return PrintDryRun(report, whole_list);
  PrintRevisionAndChanges(report, whole_list);
  // With no file changed this single line replaces the summary of PrintDelta. The tree still grows
  // a little, since a revision has lists of its own even then.
  if (NothingChanged(report) && report.delta.previous_revision) {
    std::printf(
        "no file changed since revision %d: its players download nothing; the tree grew by "
        "%s (this revision's lists and kept manifest)\n",
        *report.delta.previous_revision, BytesText(report.delta.ChunkFolderGrowth()).c_str());
  } else {
    PrintDelta(report.delta);
  }
  PrintWarnings(report);
}

// The true marks an option that is followed by a value; the last three are plain switches. An
// option added here has no effect until it is read: most are read in ReadBuildOptions and
// ReadNumbers, --sign and --password-file in BuildShown, and --list in Build.
constexpr tolvane::cli::OptionSpec kBuildOptions[] = {{"--client", true},
                                                      {"--out", true},
                                                      {"--rev", true},
                                                      {"--critical", true},
                                                      {"--self", true},
                                                      {"--host", true},
                                                      {"--sign", true},
                                                      {"--password-file", true},
                                                      {"--expires", true},
                                                      {"--channel", true},
                                                      {"--keep-revisions", true},
                                                      {"--threads", true},
                                                      {"--checksum"},
                                                      {"--list"},
                                                      {"--dry-run"}};

// The options that take a number: nothing when all read; else the line that says which did not.
std::optional<std::string> ReadNumbers(const tolvane::cli::Arguments& args,
                                       PublishOptions& options) {
  // An absent option leaves its field at the default. Fields are set as they are read, so after a
  // refusal options may be half filled and the caller must give up.
  if (const auto value = args.Value("--rev")) {
    const auto revision = tolvane::ParseInteger(*value);
    if (!revision || *revision < 1) {
      return "--rev: '" + *value + "' is not a revision (a whole number from 1)";
    }
    options.revision = *revision;
  }
  if (const auto value = args.Value("--expires")) {
    const auto days = tolvane::ParseInteger(*value);
    // Zero is refused as well, which lets SigningMisuse take any value above 0 as a sign that
    // --expires was given.
    if (!days || *days <= 0) return "--expires: '" + *value + "' is not a number of days";
    options.expires_after_days = *days;
  }
  if (const auto value = args.Value("--keep-revisions")) {
    const auto keep = tolvane::ParseInteger(*value);
    // At least one revision must stay. The test also has to come before the cast, since -1 would
    // turn into the largest size_t.
    if (!keep || *keep < 1) return "--keep-revisions: '" + *value + "' is not 1 or more";
    options.keep_revisions = static_cast<std::size_t>(*keep);
  }
  if (const auto value = args.Value("--threads")) {
    const auto threads = tolvane::ParseInteger(*value);
    // Zero passes, unlike in the options above. A negative number must be stopped here: cast to a
    // 32-bit unsigned, -1 would ask for 4294967295 threads.
    if (!threads || *threads < 0) return "--threads: '" + *value + "' is not a number of threads";
    options.threads = static_cast<unsigned>(*threads);
  }
  return std::nullopt;
}

// The build's options from its command line; nothing when all read, else the line that says
// which did not.
std::optional<std::string> ReadBuildOptions(const tolvane::cli::Arguments& args,
                                            PublishOptions& options) {
  // An option that is absent gives an empty path, which Build then refuses. RollBack takes its
  // tree from the operand and does not look at these two.
  options.client = tolvane::platform::FromPlatformName(args.Value("--client").value_or(""));
  options.out = tolvane::platform::FromPlatformName(args.Value("--out").value_or(""));
  options.checksum = args.Has("--checksum");
  options.dry_run = args.Has("--dry-run");
  options.critical = args.Values("--critical");
  options.self = args.Value("--self").value_or("");
  for (const std::string& value : args.Values("--host")) {
    // Splits at the first equals sign, so later ones stay in the name: A=B=C gives the address A
    // and the name B=C. The order of the options is kept.
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos) return "--host wants ADDRESS=NAME, not " + value;
    options.hosts.emplace_back(value.substr(0, equals), value.substr(equals + 1));
  }
  if (const auto channel = args.Value("--channel")) {
    // Checked while the command line is read, so a bad name is refused before a password is asked
    // for or a file is compressed.
    if (!tolvane::minisign::IsChannelName(*channel)) {
      return "--channel: 1 to 64 letters, digits, '.', '_' or '-', not " + *channel;
    }
    options.channel = *channel;
  }
  return ReadNumbers(args, options);
}

// --expires and --channel go with --sign alike in every command that builds.
std::optional<std::string> SigningMisuse(const PublishOptions& options,
                                         const tolvane::cli::Arguments& args) {
  // Must run after ReadBuildOptions, as it judges by the fields that were filled there: days above
  // 0 or a channel that is not empty can only come from the command line if the defaults are 0 and
  // empty.
  if (args.Has("--sign")) return std::nullopt;
  if (options.expires_after_days > 0) return "--expires needs --sign";
  if (!options.channel.empty()) return "--channel needs --sign";
  return std::nullopt;
}

// Loads the signing key when --sign names one, then runs the build with its progress on standard
// output, and prints what `report` says of it; 1 with the reason when anything fails.
template <typename BuildCall, typename Report>
int BuildShown(PublishOptions& options, const tolvane::cli::Arguments& args, const BuildCall& build,
               const Report& report) {
  // Build and RollBack differ just in the two calls they pass in: `build` takes the progress call
  // and returns a report, and `report` takes what `build` returned. This function keeps the order
  // of key, build, progress end and report the same for both.
  const std::string secret_key = args.Value("--sign").value_or("");
  const std::string password_file = args.Value("--password-file").value_or("");
  const bool terminal = tolvane::platform::PrepareTerminal(stdout);
  // Into a pipe or a file there is no line to redraw, so each line is passed on as it is written.
  if (!terminal) tolvane::platform::PassOnEachLine(stdout);
  tolvane::publish::ProgressView view(stdout, terminal);
  try {
    // The key is loaded before the build starts, so a wrong password or an unreadable key stops
    // the command before any work on the tree. A dry run with --sign loads it too.
    if (!secret_key.empty()) {
      options.signing_key =
          tolvane::publish::LoadSecretKey(tolvane::platform::FromPlatformName(secret_key),
                                          [&password_file] { return Password(password_file); });
    }
    const auto built =
        build([&view](const tolvane::publish::PublishProgress& at) { view.Show(at); });
    // Ends the progress display before the report is printed, so that the two do not run into each
    // other on the terminal.
    view.End();
    report(built);
    // A dry run signs nothing, so it must not claim a signature. The name goes through
    // FollowedChannel because options.channel stays empty when --channel was not given.
    if (options.signing_key && !options.dry_run) {
      std::printf("signed for the channel %s\n",
                  std::string(tolvane::minisign::FollowedChannel(options.channel)).c_str());
    }
    return 0;
  } catch (const std::exception& error) {
    // The exception may have come in the middle of the progress display, so it is ended on this
    // path too.
    view.End();
    // Standard output is buffered; flushing it first puts what was already printed ahead of the
    // failure message.
    std::fflush(stdout);
    return program.Failure(error.what());
  }
}

// Checks the command line from its shape to its meaning before BuildShown touches the key or the
// tree: stray operands, unreadable values, missing folders, then options that need --sign.
int Build(const tolvane::cli::Arguments& args) {
  PublishOptions options;
  if (!args.operands.empty()) {
    return program.WrongCallOf("build takes no " + args.operands.front() + " (options only)",
                               "build");
  }
  // A value that does not read goes to Refused with its own line alone, while a call of the wrong
  // form goes to WrongCallOf together with the command's name.
  if (const auto wrong = ReadBuildOptions(args, options)) return program.Refused(*wrong);
  if (options.client.empty() || options.out.empty()) {
    return program.WrongCallOf("build needs --client and --out", "build");
  }
  if (const auto wrong = SigningMisuse(options, args)) return program.WrongCallOf(*wrong, "build");
  return BuildShown(
      options, args,
      [&options](const tolvane::publish::ProgressCall& progress) {
        // options is captured by reference and not copied, because BuildShown puts the signing key
        // into it after this lambda is made.
        return tolvane::publish::BuildTree(options, progress);
      },
      [&args](const tolvane::publish::PublishReport& report) {
        // --list affects only the printing, so it is read here and is no part of PublishOptions.
        PrintReport(report, args.Has("--list"));
      });
}

// The secret key file is made readable by its owner alone, whatever the umask, before anything
// secret is in it, and then written in place: a file made anew would take the umask's permissions
// again. Windows gives a new file the rights of its folder, which is what it has for this.
// Nothing when written, else why not, with the file's name.
std::optional<std::string> WriteSecretFile(const std::string& path, const std::string& text) {
  const auto failed = [&path](const std::string& reason) {
    return "cannot write the secret key " + path + ": " + reason;
  };
  int code = 0;
  // Puts the file there with no content, so that the permissions can be set while there is nothing
  // in it to read.
  if (!tolvane::ReplaceFileContent(path, "", &code)) {
    return failed(tolvane::platform::ErrorMessage(code));
  }
  std::error_code error;
  // Replaces the whole set of permissions, which gives 0600 on POSIX systems. The form with an
  // error code does not throw, so a failure reaches the caller as text like the others.
  std::filesystem::permissions(
      tolvane::platform::FromPlatformName(path),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
  if (error) return failed(error.message());
  tolvane::platform::FileHandle file;
  // Opens the file that is already there, which keeps the permissions just set. Open returns 0 on
  // success and otherwise the system's error code.
  if (const int opened = file.Open(path, tolvane::platform::FileHandle::Access::kContinue)) {
    return failed(tolvane::platform::ErrorMessage(opened));
  }
  // A short write counts as a failure as well, since a key file that is cut off cannot be used.
  // The size is cast to the signed type so that a negative result compares correctly.
  if (file.Write(text.data(), text.size()) != static_cast<std::int64_t>(text.size())) {
    return failed(tolvane::platform::ErrorMessage(tolvane::platform::LastErrorCode()));
  }
  return std::nullopt;
}

// Nothing when both are written; else why not, and neither is left.
std::optional<std::string> WriteKeyFiles(const std::string& public_file,
                                         const std::string& secret_file,
                                         const tolvane::publish::KeyFiles& keys) {
  // The secret file comes first, and the public one is tried only when it succeeded. A failure at
  // either step then leaves just the secret file to clean up.
  std::optional<std::string> failed = WriteSecretFile(secret_file, keys.secret_key);
  int code = 0;
  if (!failed && !tolvane::ReplaceFileContent(public_file, keys.public_key, &code)) {
    failed =
        "cannot write the public key " + public_file + ": " + tolvane::platform::ErrorMessage(code);
  }
  if (failed) {
    // The error of the removal is dropped on purpose: the first failure is the one worth telling,
    // and it is already in `failed`.
    std::error_code ignored;  // a half pair is no key, and it would stop the next keygen
    std::filesystem::remove(tolvane::platform::FromPlatformName(secret_file), ignored);
  }
  return failed;
}

// The last one is a switch without a value. When it is given together with --password-file, the
// file is not read.
constexpr tolvane::cli::OptionSpec kKeygenOptions[] = {
    {"--public", true}, {"--secret", true}, {"--password-file", true}, {"--no-password"}};

// Makes sure of the names first, then of the password, and generates the key last, so that a call
// that is refused costs no typing and writes nothing.
int KeyGen(const tolvane::cli::Arguments& args) {
  const std::string public_file = args.Value("--public").value_or("");
  const std::string secret_file = args.Value("--secret").value_or("");
  const std::string password_file = args.Value("--password-file").value_or("");
  const bool no_password = args.Has("--no-password");
  if (!args.operands.empty()) {
    return program.WrongCallOf("keygen takes no " + args.operands.front() + " (options only)",
                               "keygen");
  }
  if (public_file.empty() || secret_file.empty()) {
    return program.WrongCallOf("keygen needs --public and --secret", "keygen");
  }
  // Both files are looked at before the password is asked for. WriteKeyFiles removes the secret
  // file when it fails, so this test also keeps it from deleting a key that was there before.
  for (const std::string& file : {public_file, secret_file}) {
    if (std::filesystem::exists(tolvane::platform::FromPlatformName(file))) {
      return program.Failure(file + " exists; a key is never overwritten");
    }
  }
  try {
    const std::string password = no_password ? std::string() : NewPassword(password_file);
    // GenerateKeyPair gets an empty password only when --no-password asked for it. Pressing Enter
    // twice at the prompt, or a blank first line in the file, ends here.
    if (!no_password && password.empty())
      return program.Failure("an empty password; use --no-password");
    const auto keys = tolvane::publish::GenerateKeyPair(password);
    if (const auto failed = WriteKeyFiles(public_file, secret_file, keys)) {
      return program.Failure(*failed);
    }
    // Prints what follows the first line break of the public key text, which is the key without
    // its comment line. The format has no line break at its end because the rest of the text is
    // printed with its own.
    std::printf("public key (TOLVANE_UPDATER_PUBLIC_KEY): %s",
                keys.public_key.substr(keys.public_key.find('\n') + 1).c_str());
    return 0;
  } catch (const std::exception& error) {
    return program.Failure(error.what());
  }
}

// Set by the signal handlers and polled by Serve. It has to be a global, since a handler is a
// plain function that can capture nothing, and atomic, since it is written while the loop reads
// it.
std::atomic<bool> interrupted{false};

constexpr tolvane::cli::OptionSpec kServeOptions[] = {{"--port", true}};

// Runs the server until a signal comes and returns 0 then, so stopping it with Ctrl-C counts as
// success. The main thread does nothing but wait; the server object lives until the try block is
// left.
int Serve(const tolvane::cli::Arguments& args) {
  if (args.operands.size() != 1) {
    return program.WrongCallOf(
        args.operands.empty() ? "serve needs the tree's folder" : "serve takes one folder",
        "serve");
  }
  const std::string& folder = args.operands.front();
  // Zero asks for a free port, and --port 0 means the same. The port really taken is read back
  // from the server for the line printed below.
  int port = 0;
  if (const auto value = args.Value("--port")) {
    const auto number = tolvane::ParseInteger(*value);
    if (!number || *number < 0 || *number > 65535) {
      return program.Refused("--port: '" + *value + "' is not a port number");
    }
    port = *number;
  }
  try {
    // The server calls this for its log lines. Each one is flushed, so that requests show at once
    // when the output goes to a pipe or a file.
    tolvane::publish::TreeServer server(tolvane::platform::FromPlatformName(folder), port,
                                        [](const std::string& line) {
                                          std::printf("%s\n", line.c_str());
                                          std::fflush(stdout);
                                        });
    std::printf("serving %s at http://127.0.0.1:%d/ (Ctrl-C stops)\n", folder.c_str(),
                server.Port());
    // A script that waits for this line to learn the port would hang if it stayed in the buffer.
    std::fflush(stdout);
    // The handlers only set the flag, as little else is allowed inside a signal handler. The loop
    // sees it after 100 ms at most and leaves in the normal way, so the server's destructor runs.
    std::signal(SIGINT, [](int) { interrupted = true; });
    std::signal(SIGTERM, [](int) { interrupted = true; });
    while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  } catch (const std::exception& error) {
    return program.Failure(error.what());
  }
}

// A subset of the build's options plus --to. The client, the launcher, the hosts and the critical
// patterns are missing because they come from the revision that is brought back.
constexpr tolvane::cli::OptionSpec kRollbackOptions[] = {{"--to", true},
                                                         {"--rev", true},
                                                         {"--sign", true},
                                                         {"--expires", true},
                                                         {"--channel", true},
                                                         {"--password-file", true},
                                                         {"--keep-revisions", true},
                                                         {"--threads", true}};

// Fills a RollbackOptions whose build part is read and checked as for the build command, then runs
// through BuildShown, so the key, the progress and the failures behave alike in both.
int RollBack(const tolvane::cli::Arguments& args) {
  if (args.operands.size() != 1) {
    return program.WrongCallOf(
        args.operands.empty() ? "rollback needs the tree's folder" : "rollback takes one folder",
        "rollback");
  }
  tolvane::publish::RollbackOptions options;
  options.tree = tolvane::platform::FromPlatformName(args.operands.front());
  if (const auto wrong = ReadBuildOptions(args, options.build)) return program.Refused(*wrong);
  const auto to = tolvane::ParseInteger(args.Value("--to").value_or(""));
  // Tested before the number, so that a missing --to is reported as missing and not as a bad
  // revision. It also guarantees that args.Value has something to dereference in the message
  // below.
  if (!args.Has("--to")) return program.WrongCallOf("rollback needs --to", "rollback");
  if (!to || *to < 1) {
    return program.Refused("--to: '" + *args.Value("--to") +
                           "' is not a revision (a whole number from 1)");
  }
  options.to = *to;
  if (const auto wrong = SigningMisuse(options.build, args)) {
    return program.WrongCallOf(*wrong, "rollback");
  }
  // BuildShown gets options.build itself and not a copy: the signing key it loads there is what
  // RollBack finds in options.
  return BuildShown(
      options.build, args,
      [&options](const tolvane::publish::ProgressCall& progress) {
        return tolvane::publish::RollBack(options, progress);
      },
      [](const tolvane::publish::RollbackReport& report) {
        std::printf("rolled back to the content of revision %d as revision %d\n", report.to,
                    report.build.revision);
        // The rollback has no --list, so the changes are always shown in the short form.
        PrintReport(report.build, false);
      });
}

// Fits SignCommand to the plain signature that kCommands needs, and lends it Password, so that
// sign asks for a password in the same way as a build.
int Sign(const tolvane::cli::Arguments& args) {
  return tolvane::publish::SignCommand(args, Password);
}

// A command of the program, with its part of the help.
struct Command {
  // The word that selects the command; Find compares it exactly, with case.
  std::string_view name;
  std::string_view usage;
  std::string_view help;
  // A view, as are the texts above: the table owns nothing, and the arrays it points to must last
  // as long as the program.
  std::span<const tolvane::cli::OptionSpec> options;
  // Gets the arguments already parsed against `options`, and returns the program's exit code.
  int (*run)(const tolvane::cli::Arguments&);
};

// The order of the rows is the order of the full help. Parsing, help and dispatch in main all work
// from this table, so a new command needs a row here and no change there.
const Command kCommands[] = {
    {"build", "tolvane-publish build --client DIR --out DIR [--rev N] [options]", kBuildHelp,
     kBuildOptions, Build},
    {"keygen",
     "tolvane-publish keygen --public FILE --secret FILE [--password-file FILE | --no-password]",
     kKeygenHelp, kKeygenOptions, KeyGen},
    {"serve", "tolvane-publish serve DIR [--port N]", kServeHelp, kServeOptions, Serve},
    {"verify", "tolvane-publish verify DIR [--public-key FILE]", kVerifyHelp,
     tolvane::publish::kVerifyOptions, tolvane::publish::VerifyCommand},
    {"sign",
     "tolvane-publish sign DIR --key SECRET_KEY [--expires DAYS] [--channel NAME] "
     "[--password-file FILE]",
     kSignHelp, tolvane::publish::kSignOptions, Sign},
    {"push", "tolvane-publish push DIR DESTINATION [--dry-run]", kPushHelp,
     tolvane::publish::kPushOptions, tolvane::publish::PushCommand},
    {"rollback",
     "tolvane-publish rollback DIR --to REV [--rev N] [--sign SECRET_KEY --expires DAYS "
     "--channel NAME --password-file FILE] [--keep-revisions K] [--threads N]",
     kRollbackHelp, kRollbackOptions, RollBack},
};

// Returns null for an unknown word, and also for an option such as --help that stands where the
// command should be; main tells the two apart.
const Command* Find(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The text of `tolvane-publish COMMAND --help`: the one usage line, a blank line, then the
// command's part.
std::string CommandHelp(const Command& command) {
  return "Usage: " + std::string(command.usage) + "\n\n" + std::string(command.help);
}

std::string FullHelp() {
  std::string help(kUsage);
  // Each part already ends with a line break, so the one added in front makes a blank line between
  // the parts.
  for (const Command& command : kCommands) help += "\n" + std::string(command.help);
  return help;
}

}  // namespace

// Looks up the command by the first word and parses the rest against its options. A WrongCall
// thrown by the parser or the command is reported here, while other exceptions are left to the
// commands themselves.
int main(int argc, char** argv) {
  // Skips the program's name. The min covers an argc of 0, where argv + 1 would lie beyond the end
  // of the range; words is then empty.
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  if (words.empty()) {
    // A string_view promises no closing zero, which fputs needs, hence the copy into a string.
    std::fputs(std::string(kUsage).c_str(), stderr);
    return tolvane::cli::kWrongCall;
  }
  const Command* command = Find(words.front());
  try {
    if (command == nullptr) {
      // No command was found, so the words are parsed with no options of any command, first word
      // included. This is where a bare --version or --help is answered; anything else is an
      // unknown command.
      const auto args = tolvane::cli::Parse(words, {});
      if (args.version) return program.PrintVersion();
      if (args.help) return program.PrintHelp(FullHelp());
      return program.WrongCallOf("unknown command " + words.front());
    }
    // The command's own name is left out, so its operands start with the first word after it.
    const auto args = tolvane::cli::Parse(std::span(words).subspan(1), command->options);
    // Help and version are answered before the command runs, so they work without the options that
    // it requires.
    if (args.help) return program.PrintHelp(CommandHelp(*command));
    if (args.version) return program.PrintVersion();
    return command->run(args);
  } catch (const tolvane::cli::WrongCall& wrong) {
    // With a known command the message is tied to that command; otherwise the empty name stands
    // for the program as a whole.
    return program.WrongCallOf(wrong.what(), command ? command->name : std::string_view());
  }
}
