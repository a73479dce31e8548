#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bzip2/bzip2_stream.h"
#include "digest/md5.h"
#include "manifest/manifest_reader.h"
#include "platform/http.h"
#include "publish/serve/serve.h"
#include "publish/signing/signing.h"
#include "publish/tree/client_files.h"
#include "publish/tree/compress.h"
#include "publish/tree/publisher.h"
#include "run/run_downloads.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/sandbox.h"
#include "support/worker_harness.h"
#include "trust/minisign.h"
#include "trust/trusted_comment.h"
#include "util/cp1251.h"
#include "util/integer.h"
#include "util/misc.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using publish::BuildTree;
using publish::PublishOptions;

std::string Decompress(const fs::path& path) { return testing::DecompressFile(path.string()); }

using testing::Md5Of;

class Publisher : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    // The set covers a file directly in system, one a folder deeper, a Cyrillic path, an empty
    // file and the launcher itself, so that each manifest section gets something and names have to
    // pass through Windows-1251.
    files_ = {
        {"system/l2.exe", testing::MixedBytes(70000, 1)},
        {"system/data/big.dat", testing::MixedBytes(1500000, 2)},
        {"Сохранения/файл.dat", testing::MixedBytes(3000, 3)},
        {"empty.txt", ""},
        {"tolvane-updater", "the launcher itself"},
    };
    for (const auto& [name, content] : files_) WriteFile("client/" + name, content);
    options_.client = Path("client");
    options_.out = Path("tree");
    options_.revision = 12;
    // The star stops at a slash: system/l2.exe is critical, while system/data/big.dat lands among
    // the normal files.
    options_.critical = {"system/*"};
    options_.self = "tolvane-updater";
    options_.hosts = {{"127.0.0.1", "login.example"}};
  }

  // The manifest as the launcher reads it.
  ManifestReader Manifest() {
    // The unpacked copy goes to the sandbox's root and not into the tree, where a test checks that
    // no plain files.lst is left.
    WriteFile("files.lst", Decompress(Path("tree/files.lst.bz2")));
    return ManifestReader(Path("files.lst").string());
  }

  // Every file line of a section, checked against the client folder and the tree.
  std::vector<std::string> CheckSection(ManifestReader& manifest, const std::string& section) {
    // Gathers the names in manifest order, so callers can compare the whole list and notice a file
    // that is missing, extra or in the wrong section.
    std::vector<std::string> names;
    for (const std::string& line : manifest.ReadSection(section)) {
      // Ends the walk; the names gathered so far then fall short of what the caller expects.
      if (line == "FAIL") break;
      // A line is size|MD5|name. The size is that of the published .bz2, while the MD5 is that of
      // the unpacked content.
      const std::vector<std::string> fields = SplitFields(line, "|");
      EXPECT_EQ(fields.size(), 3u) << line;
      // The manifest holds Windows-1251 names with backslashes; files_ is keyed by UTF-8 names
      // with slashes. A name that is not in the map makes at() throw, which fails the test.
      const std::string name = Cp1251ToUtf8(ReplaceAll(fields[2], "\\", "/"));
      // Only the slashes are turned here: the tree's file names on disk are the manifest's
      // Windows-1251 bytes, not UTF-8.
      const fs::path published = Path("tree") / (ReplaceAll(fields[2], "\\", "/") + ".bz2");
      EXPECT_TRUE(Decompress(published) == files_.at(name)) << name;
      EXPECT_EQ(fields[1], Md5Of(files_.at(name))) << name;
      EXPECT_EQ(StrToInt(fields[0]), static_cast<std::int32_t>(fs::file_size(published))) << name;
      names.push_back(name);
    }
    return names;
  }

  std::map<std::string, std::string> files_;
  PublishOptions options_;
};

TEST_F(Publisher, ATreeRoundTripsToTheClientFolder) {
  const auto report = BuildTree(options_);
  EXPECT_EQ(report.files, files_.size());
  EXPECT_EQ(report.compressed, files_.size());
  ManifestReader manifest = Manifest();
  EXPECT_EQ(manifest.ReadValue("settings", "Rev"), "12");
  EXPECT_EQ(manifest.ReadValue("settings", "ModHosts"), "1");
  EXPECT_EQ(manifest.ReadSection("hosts"), std::vector<std::string>{"127.0.0.1|login.example"});
  // The launcher has a section to itself and is absent from the normal files checked below.
  EXPECT_EQ(CheckSection(manifest, "self"), std::vector<std::string>{"tolvane-updater"});
  EXPECT_EQ(CheckSection(manifest, "files_critical"), std::vector<std::string>{"system/l2.exe"});
  EXPECT_EQ(CheckSection(manifest, "files_normal"),
            (std::vector<std::string>{"empty.txt", "system/data/big.dat", "Сохранения/файл.dat"}));
  EXPECT_FALSE(fs::exists(Path("tree/files.lst")));
  EXPECT_FALSE(fs::exists(Path("tree/files.lst.bz2.tmp")));
}

// A file of 4 MiB and two pieces per thread or more is compressed in blocks on every thread, into
// the one stream the launcher reads as any other; the others beside it as before.
TEST_F(Publisher, ALargeFileIsCompressedInBlocksAndRoundTrips) {
  options_.threads = 2;
  files_["system/large.dat"] = testing::MixedBytes((4 << 20) + 1, 4);
  WriteFile("client/system/large.dat", files_["system/large.dat"]);
  BuildTree(options_);
  ManifestReader manifest = Manifest();
  EXPECT_EQ(CheckSection(manifest, "files_critical"),
            (std::vector<std::string>{"system/l2.exe", "system/large.dat"}));
  publish::CompressFileInBlocks(Path("client/system/large.dat").string(),
                                Path("blocks.bz2").string(), 1);
  EXPECT_TRUE(ReadFile("tree/system/large.dat.bz2") == ReadFile("blocks.bz2"));
  publish::CompressFile(Path("client/system/l2.exe").string(), Path("one.bz2").string());
  EXPECT_TRUE(ReadFile("tree/system/l2.exe.bz2") == ReadFile("one.bz2"));
}

TEST_F(Publisher, ARepublishCompressesOnlyWhatChanged) {
  BuildTree(options_);
  // An equal modification time after the later builds shows that the file was left alone, not
  // compressed again to the same bytes.
  const auto untouched = fs::last_write_time(Path("tree/system/data/big.dat.bz2"));
  EXPECT_EQ(BuildTree(options_).compressed, 0u);

  files_["system/l2.exe"] = "a new client";
  WriteFile("client/system/l2.exe", files_["system/l2.exe"]);
  // The file leaves both the client folder and files_, so the report and the sections are measured
  // against the four files that remain.
  fs::remove(Path("client/empty.txt"));
  files_.erase("empty.txt");
  options_.revision = 13;
  const auto report = BuildTree(options_);
  EXPECT_EQ(report.compressed, 1u);
  // Four files remain and one was compressed, so three are reused.
  EXPECT_EQ(report.reused, files_.size() - 1);
  EXPECT_EQ(fs::last_write_time(Path("tree/system/data/big.dat.bz2")), untouched);
  // A file gone from the client also loses its .bz2 in the tree.
  EXPECT_FALSE(fs::exists(Path("tree/empty.txt.bz2")));
  ManifestReader manifest = Manifest();
  EXPECT_EQ(manifest.ReadValue("settings", "Rev"), "13");
  EXPECT_EQ(CheckSection(manifest, "files_critical"), std::vector<std::string>{"system/l2.exe"});
  EXPECT_EQ(CheckSection(manifest, "files_normal").size(), 2u);
}

// Every file and link below `folder` with its bytes (a link with its target), so that a refused
// build can be seen to have written nothing.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      files[name] = "folder";
    }
  }
  return files;
}

// A file is taken for unchanged unread only when its whole stamp is as the last build found it; a
// change that keeps the size and the modification time, as tar x, rsync -t and cp -p leave one,
// changes the change time or makes the file another one, and is published.
TEST_F(Publisher, AChangeThatKeepsTheSizeAndTheTimeIsPublished) {
  // Files the test has just written are read by every build until their stamps have settled:
  // the wait ages them, so that the builds below trust what they may.
  std::this_thread::sleep_for(publish::kStampSettles + std::chrono::milliseconds(200));
  BuildTree(options_);
  const auto trusted = BuildTree(options_);
  EXPECT_EQ(trusted.compared, 0u);
  EXPECT_EQ(trusted.compressed, 0u);

  const auto in_place = [](const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  };
  const auto renamed_over = [](const fs::path& file, const std::string& bytes) {
    const fs::path copy = fs::path(file) += ".copy";
    std::ofstream(copy, std::ios::binary) << bytes;
    fs::rename(copy, file);
  };
  struct Case {
    std::string what;
    std::string name;
    std::function<void(const fs::path&, const std::string&)> write;
    bool same_bytes;
  };
  const Case cases[] = {
      {"rewritten in place, its time set back (tar x)", "Сохранения/файл.dat", in_place, false},
      {"a copy renamed over it, its time kept (cp -p, rsync -t)", "system/l2.exe", renamed_over,
       false},
      {"the same bytes written again", "system/data/big.dat", in_place, true},
  };
  unsigned seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = Path("client/" + c.name);
    const auto time = fs::last_write_time(file);
    const std::string bytes =
        c.same_bytes ? files_.at(c.name) : testing::MixedBytes(files_.at(c.name).size(), ++seed);
    c.write(file, bytes);
    fs::last_write_time(file, time);
    files_[c.name] = bytes;
    ++options_.revision;
    const auto report = BuildTree(options_);
    EXPECT_EQ(report.compressed, c.same_bytes ? 0u : 1u);
    ManifestReader manifest = Manifest();
    EXPECT_EQ(CheckSection(manifest, "files_critical").size(), 1u);
    EXPECT_EQ(CheckSection(manifest, "files_normal").size(), 3u);
  }
  options_.checksum = true;
  const auto checked = BuildTree(options_);
  EXPECT_EQ(checked.compared, files_.size());
  EXPECT_EQ(checked.compressed, 0u);
}

// The memory of a publisher of before the stamps holds sizes and times alone: the first build
// after it reads every file of the same size, and keeps the .bz2 of each that is unchanged.
TEST_F(Publisher, AnEarlierPublishersMemoryKeepsTheBz2OfWhatIsUnchanged) {
  BuildTree(options_);
  std::istringstream stamped(ReadFile("tree/.tolvane-publish.state"));
  std::string earlier;
  std::string served;
  std::string digest;
  std::uint64_t original = 0;
  std::uint64_t compressed = 0;
  std::getline(stamped, served);  // the first line, which says the stamps are there
  while (std::getline(stamped, served, '\t') && stamped >> digest >> original >> compressed) {
    stamped.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    // its size, modification time, digest, and the sizes of the file and of its .bz2
    earlier += served + "\t" + std::to_string(original) + " 1 " + digest + " " +
               std::to_string(original) + " " + std::to_string(compressed) + "\n";
  }
  ASSERT_EQ(std::count(earlier.begin(), earlier.end(), '\n'), 5) << earlier;
  WriteFile("tree/.tolvane-publish.state", earlier);
  files_["system/l2.exe"] = std::string(files_["system/l2.exe"].size(), 'x');
  WriteFile("client/system/l2.exe", files_["system/l2.exe"]);
  ++options_.revision;
  const auto report = BuildTree(options_);
  EXPECT_EQ(report.compared, files_.size());
  EXPECT_EQ(report.compressed, 1u);
  ManifestReader manifest = Manifest();
  EXPECT_EQ(CheckSection(manifest, "files_critical"), std::vector<std::string>{"system/l2.exe"});
  EXPECT_EQ(CheckSection(manifest, "files_normal").size(), 3u);
}

// Whatever the operator gets wrong of a build is refused, each fault named, before the build
// writes anything: the tree goes on serving what it served.
TEST_F(Publisher, ATreeThatWouldFailPlayersIsRefusedWithEveryFaultAndNothingWritten) {
  BuildTree(options_);
  struct Case {
    std::string what;
    std::function<void(PublishOptions&)> mistake;
    std::vector<std::string> links;  // name, target: made in the client folder
    std::vector<std::string> files;  // made in the client folder
    std::string refusal;
  };
  const Case cases[] = {
      {"an address that is none",
       [](PublishOptions& o) { o.hosts.emplace_back("999.1.1.1", "game.example"); },
       {},
       {},
       "--host 999.1.1.1=game.example: 999.1.1.1 is not an IPv4 or IPv6 address"},
      {"localhost sent elsewhere, and a name that is none",
       [](PublishOptions& o) {
         o.hosts.emplace_back("10.0.0.1", "localhost");
         o.hosts.emplace_back("10.0.0.1", "game example");
       },
       {},
       {},
       "--host 10.0.0.1=localhost: localhost is the player's own computer, which may be mapped "
       "only to a loopback address (127.0.0.0/8, ::1)\n--host 10.0.0.1=game example: \"game "
       "example\" is not a host name (letters, digits, hyphens, dots between labels)"},
      {"two addresses for one name",
       [](PublishOptions& o) { o.hosts.emplace_back("10.0.0.2", "LOGIN.example"); },
       {},
       {},
       "--host 10.0.0.2=LOGIN.example: LOGIN.example is mapped to 127.0.0.1 already; a name has "
       "one address"},
      {"the tree inside the client folder",
       [this](PublishOptions& o) { o.out = Path("client/tree"); },
       {},
       {},
       "--out " + Path("client/tree").string() + " lies inside the client folder " +
           Path("client").string() +
           ": the tree would be published as a part of the client (--out must be outside it)"},
      {"a revision below the tree's",
       [](PublishOptions& o) { o.revision = 11; },
       {},
       {},
       "--rev 11 is below the tree's revision 12: launchers that trust a key refuse it, the "
       "others check no normal file until a revision above 12 (leave out --rev to publish 13)"},
      {"the tree's revision with a normal file added",
       [](PublishOptions&) {},
       {},
       {"new.dat"},
       "--rev 12 is the tree's revision, but files outside the critical patterns changed "
       "(new.dat): players check those only when the revision moves (leave out --rev to publish "
       "13)"},
      {"every refused name, a link by its own",
       [](PublishOptions& o) { o.revision = 13; },
       {"system/passwd", "../../../../../../etc/passwd", "folder", "system", "gone.dat",
        "nothing-there"},
       {"bad|name.dat", "sub/c:d.dat"},
       "bad|name.dat: \"|\" in the name\nfolder: a link to system, which is no file (links to "
       "folders are not followed)\ngone.dat: a link to nothing-there, which is not there\n"
       "sub/c:d.dat: \":\" in the name\nsystem/passwd: a link to ../../../../../../etc/passwd, "
       "outside the client folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i + 1 < c.links.size(); i += 2) {
      fs::create_symlink(c.links[i + 1], Path("client/" + c.links[i]));
    }
    for (const std::string& name : c.files) WriteFile("client/" + name, "x");
    const auto tree = Snapshot(Path("tree"));
    const auto client = Snapshot(Path("client"));
    PublishOptions options = options_;
    c.mistake(options);
    try {
      BuildTree(options);
      ADD_FAILURE() << "published";
    } catch (const publish::PublishError& error) {
      EXPECT_EQ(error.what(), c.refusal);
    }
    EXPECT_EQ(Snapshot(Path("tree")), tree);
    EXPECT_EQ(Snapshot(Path("client")), client);
    for (std::size_t i = 0; i < c.links.size(); i += 2) fs::remove(Path("client/" + c.links[i]));
    for (const std::string& name : c.files) fs::remove(Path("client/" + name));
  }
}

// The revision moves on by itself; the tree's own again is taken for what players check on every
// start (the critical files), and said to be that.
TEST_F(Publisher, TheRevisionIsTheNextUnlessGivenAndTheSameOneOnlyForCriticalFiles) {
  options_.revision = 0;
  EXPECT_EQ(BuildTree(options_).revision, 1);
  const auto next = BuildTree(options_);
  EXPECT_EQ(next.revision, 2);
  EXPECT_FALSE(next.same_revision);

  options_.revision = 2;
  files_["system/l2.exe"] = "a fixed client";
  WriteFile("client/system/l2.exe", files_["system/l2.exe"]);
  const auto again = BuildTree(options_);
  EXPECT_EQ(again.revision, 2);
  EXPECT_TRUE(again.same_revision);
  EXPECT_EQ(again.compressed, 1u);
  ManifestReader manifest = Manifest();
  EXPECT_EQ(manifest.ReadValue("settings", "Rev"), "2");
  EXPECT_EQ(CheckSection(manifest, "files_critical"), std::vector<std::string>{"system/l2.exe"});
}

// What a build publishes but the operator should hear of: a critical pattern that matches
// nothing, and a signed tree built again without its key, whose old signature would fail every
// player who trusts a key.
TEST_F(Publisher, APatternThatMatchesNothingAndARemovedSignatureAreSaid) {
  options_.critical.push_back("nomatch/*.exe");
  EXPECT_EQ(BuildTree(options_).warnings,
            std::vector<std::string>{"--critical 'nomatch/*.exe' matches no file of the client"});
  options_.critical.pop_back();

  const publish::KeyFiles keys = publish::GenerateKeyPair("");
  WriteFile("key.sec", keys.secret_key);
  options_.signing_key = publish::LoadSecretKey(Path("key.sec"), [] { return std::string(); });
  ++options_.revision;
  EXPECT_TRUE(BuildTree(options_).warnings.empty());
  ASSERT_TRUE(fs::exists(Path("tree/files.lst.bz2.minisig")));
  options_.signing_key.reset();
  ++options_.revision;
  EXPECT_EQ(BuildTree(options_).warnings,
            std::vector<std::string>{
                "files.lst.bz2.minisig removed: this build is not signed (--sign signs it), and "
                "launchers that trust a key refuse the tree until a signed build"});
  EXPECT_FALSE(fs::exists(Path("tree/files.lst.bz2.minisig")));
  EXPECT_EQ(Manifest().ReadValue("settings", "Rev"), "14");
}

std::vector<std::string> NamesOf(const std::vector<publish::FileChange>& changes) {
  std::vector<std::string> names;
  for (const auto& change : changes) names.push_back(change.name);
  return names;
}

// A build names what it adds, changes and removes, largest first; an unchanged one, even keeping
// a single revision, writes no chunk again.
TEST_F(Publisher, ABuildNamesWhatItAddsChangesAndRemoves) {
  options_.keep_revisions = 1;
  const auto first = BuildTree(options_);
  EXPECT_EQ(first.added.size(), files_.size());
  EXPECT_EQ(first.added.front().name, "system/data/big.dat");
  options_.revision = 0;
  const auto unchanged = BuildTree(options_);
  EXPECT_TRUE(unchanged.added.empty() && unchanged.changed.empty() && unchanged.removed.empty());
  EXPECT_EQ(unchanged.delta.new_pack_bytes, 0u);
  EXPECT_EQ(unchanged.delta.new_index_bytes, 0u);
  WriteFile("client/system/data/big.dat", testing::MixedBytes(1500000, 9));
  WriteFile("client/new.txt", "new");
  fs::remove(Path("client/empty.txt"));
  const auto moved = BuildTree(options_);
  EXPECT_EQ(NamesOf(moved.added), std::vector<std::string>{"new.txt"});
  EXPECT_EQ(NamesOf(moved.changed), std::vector<std::string>{"system/data/big.dat"});
  EXPECT_EQ(NamesOf(moved.removed), std::vector<std::string>{"empty.txt"});
}

// A dry run checks and compares as the build does and says what the build would publish, writing
// nothing: not the tree, not the build's memory, not even the folder of a first build.
TEST_F(Publisher, ADryRunSaysWhatTheBuildWouldPublishAndWritesNothing) {
  options_.revision = 0;
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a first build into a folder that is not there", [] {}},
      {"nothing changed", [] {}},
      {"a file changed, one added, one removed",
       [this] {
         WriteFile("client/system/l2.exe", "a new client");
         WriteFile("client/new.txt", "new");
         fs::remove(Path("client/empty.txt"));
       }},
      {"a .bz2 gone from the tree, its file as it was",
       [this] { fs::remove(Path("tree/Сохранения/файл.dat.bz2")); }},
      {"the same bytes written again",
       [this] { WriteFile("client/system/data/big.dat", files_.at("system/data/big.dat")); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const bool there = fs::exists(Path("tree"));
    const auto tree = Snapshot(Path("tree"));
    PublishOptions dry = options_;
    dry.dry_run = true;
    const auto planned = BuildTree(dry);
    EXPECT_EQ(fs::exists(Path("tree")), there);
    EXPECT_EQ(Snapshot(Path("tree")), tree);
    EXPECT_TRUE(planned.dry_run);

    const auto built = BuildTree(options_);
    EXPECT_EQ(planned.revision, built.revision);
    EXPECT_EQ(planned.files, built.files);
    EXPECT_EQ(planned.compressed, built.compressed);
    EXPECT_EQ(planned.compressed_bytes, built.compressed_bytes);
    EXPECT_EQ(NamesOf(planned.added), NamesOf(built.added));
    EXPECT_EQ(NamesOf(planned.changed), NamesOf(built.changed));
    EXPECT_EQ(NamesOf(planned.removed), NamesOf(built.removed));
  }
}

// Each phase of a build is told from nothing done to all of it, in the build's order, and what is
// done of it never goes back: a bar never sits full while a later phase runs.
TEST_F(Publisher, EveryPhaseIsToldFromItsStartToItsEndAndNoShareGoesBack) {
  BuildTree(options_);
  WriteFile("client/system/data/big.dat", testing::MixedBytes(1500000, 9));
  WriteFile("client/system/l2.exe", "a new client");
  ++options_.revision;
  options_.checksum = true;
  std::vector<publish::PublishProgress> told;
  BuildTree(options_, [&told](const publish::PublishProgress& at) { told.push_back(at); });
  using publish::BuildPhase;
  std::vector<BuildPhase> phases;
  for (std::size_t i = 0; i < told.size(); ++i) {
    const publish::PublishProgress& at = told[i];
    EXPECT_LE(at.files_done, at.files_total);
    EXPECT_LE(at.bytes_done, at.bytes_total);
    if (phases.empty() || phases.back() != at.phase) {
      if (i > 0) {
        EXPECT_EQ(told[i - 1].files_done, told[i - 1].files_total);
        EXPECT_EQ(told[i - 1].bytes_done, told[i - 1].bytes_total);
      }
      phases.push_back(at.phase);
      EXPECT_EQ(at.files_done, 0u);
      EXPECT_EQ(at.bytes_done, 0u);
      continue;
    }
    const publish::PublishProgress& before = told[i - 1];
    EXPECT_GE(at.files_done, before.files_done);
    EXPECT_EQ(at.files_total, before.files_total);
    EXPECT_EQ(at.bytes_total, before.bytes_total);
    EXPECT_GE(at.bytes_done, before.bytes_done);
  }
  EXPECT_EQ(phases, (std::vector<BuildPhase>{BuildPhase::kReading, BuildPhase::kCompressing,
                                             BuildPhase::kChunks, BuildPhase::kPacking,
                                             BuildPhase::kChecking, BuildPhase::kPatches,
                                             BuildPhase::kManifest}));
  const auto compressing = std::find_if(told.begin(), told.end(), [](const auto& at) {
    return at.phase == BuildPhase::kCompressing;
  });
  ASSERT_NE(compressing, told.end());
  EXPECT_EQ(compressing->files_total, 2u);
  EXPECT_EQ(compressing->bytes_total, 1500000u + std::string("a new client").size());
}

// The publisher as an operator runs it, `input` on its standard input: its exit status, and what
// it wrote on standard error in `said`.
int RunPublisher(const std::vector<std::string>& args, const std::string& input,
                 const fs::path& folder, std::string& said, std::string* printed = nullptr) {
  std::ofstream(folder / "input", std::ios::binary) << input;
  std::string command = TOLVANE_PUBLISH_PATH;
  for (const std::string& arg : args) command += " '" + ReplaceAll(arg, "'", "'\\''") + "'";
  command += " <'" + (folder / "input").string() + "' >'" + (folder / "printed").string() +
             "' 2>'" + (folder / "said").string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream in(folder / "said", std::ios::binary);
  said.assign(std::istreambuf_iterator<char>(in), {});
  if (printed) {
    std::ifstream out(folder / "printed", std::ios::binary);
    printed->assign(std::istreambuf_iterator<char>(out), {});
  }
  for (const char* name : {"input", "said", "printed"}) fs::remove(folder / name);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A command line it cannot read exits 2; a tree or a key it refuses, 1; each says what it was
// and leaves what was there as it was.
TEST_F(Publisher, TheCommandLineNamesEachMistakeWithItsExitStatusAndWritesNothing) {
  BuildTree(options_);
  fs::create_directory(Path("work"));
  const std::string client = Path("client").string();
  const std::string tree = Path("tree").string();
  const std::vector<std::string> build = {"build", "--client", client, "--out", tree};
  const auto with = [&build](std::vector<std::string> more) {
    more.insert(more.begin(), build.begin(), build.end());
    return more;
  };
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {with({"--rev", "-1"}), "", 2,
       "tolvane-publish: --rev: '-1' is not a revision (a whole number from 1)\n"},
      {with({"--rev", "0"}), "", 2,
       "tolvane-publish: --rev: '0' is not a revision (a whole number from 1)\n"},
      {with({"--rev", "11"}), "", 1,
       "tolvane-publish: --rev 11 is below the tree's revision 12: launchers that trust a key "
       "refuse it, the others check no normal file until a revision above 12 (leave out --rev "
       "to publish 13)\n"},
      {with({"--dry-run", "--rev", "11"}), "", 1,
       "tolvane-publish: --rev 11 is below the tree's revision 12: launchers that trust a key "
       "refuse it, the others check no normal file until a revision above 12 (leave out --rev "
       "to publish 13)\n"},
      {with({"--dry-run", "--host", "999.1.1.1=login.example", "--host", "10.0.0.1=localhost"}), "",
       1,
       "tolvane-publish: --host 999.1.1.1=login.example: 999.1.1.1 is not an IPv4 or IPv6 "
       "address\ntolvane-publish: --host 10.0.0.1=localhost: localhost is the player's own "
       "computer, which may be mapped only to a loopback address (127.0.0.0/8, ::1)\n"},
      {with({"--host", "999.1.1.1=login.example", "--host", "10.0.0.1=localhost"}), "", 1,
       "tolvane-publish: --host 999.1.1.1=login.example: 999.1.1.1 is not an IPv4 or IPv6 "
       "address\ntolvane-publish: --host 10.0.0.1=localhost: localhost is the player's own "
       "computer, which may be mapped only to a loopback address (127.0.0.0/8, ::1)\n"},
      {{"keygen", "--public", Path("work/key.pub").string(), "--secret",
        Path("work/key.sec").string()},
       "a password\nanother\n",
       1,
       "tolvane-publish: the two passwords differ; no key was written\n"},
      {{"frobnicate"},
       "",
       2,
       "tolvane-publish: unknown command frobnicate (see tolvane-publish --help)\n"},
      {{"--frobnicate"},
       "",
       2,
       "tolvane-publish: unknown option --frobnicate (see tolvane-publish --help)\n"},
      {with({"--frobnicate"}), "", 2,
       "tolvane-publish: unknown option --frobnicate (see tolvane-publish build --help)\n"},
      {with({"--checksum=yes"}), "", 2,
       "tolvane-publish: --checksum takes no value (see tolvane-publish build --help)\n"},
      {with({"--rev"}), "", 2,
       "tolvane-publish: --rev needs a value (see tolvane-publish build --help)\n"},
      {with({"--rev=x"}), "", 2,
       "tolvane-publish: --rev: 'x' is not a revision (a whole number from 1)\n"},
      {with({"stray"}), "", 2,
       "tolvane-publish: build takes no stray (options only) (see tolvane-publish build "
       "--help)\n"},
      {{"build", "--out", tree},
       "",
       2,
       "tolvane-publish: build needs --client and --out (see tolvane-publish build --help)\n"},
      {with({"--sign", Path("work/none.sec").string()}), "", 1,
       "tolvane-publish: cannot read the secret key " + Path("work/none.sec").string() +
           ": No such file or directory\n"},
      {{"keygen", "--public", Path("work/key.pub").string(), "--secret",
        Path("work/no/key.sec").string(), "--no-password"},
       "",
       1,
       "tolvane-publish: cannot write the secret key " + Path("work/no/key.sec").string() +
           ": No such file or directory\n"},
      {{"serve", tree, tree},
       "",
       2,
       "tolvane-publish: serve takes one folder (see tolvane-publish serve --help)\n"},
      {{"serve", tree, "--port", "65536"},
       "",
       2,
       "tolvane-publish: --port: '65536' is not a port number\n"},
  };
  const auto before = Snapshot(Root());
  for (const Case& c : cases) {
    std::string said;
    EXPECT_EQ(RunPublisher(c.args, c.input, Path("work"), said), c.status) << c.said;
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(Snapshot(Root()), before) << c.said;
  }
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Run into a pipe or a file, as in a CI log, the build says each phase as it starts, in the
// build's order and before its report; a dry run says only the reading, and its last line says
// that nothing was written. Lines of where a phase is (one every few seconds) may come between.
TEST_F(Publisher, APipedBuildSaysEachPhaseInOrderAndADryRunThatItWroteNothing) {
  fs::create_directory(Path("work"));
  const std::vector<std::string> build = {
      "build", "--client", Path("client").string(), "--out", Path("tree").string(), "--checksum"};
  const std::vector<std::string> titles = {
      "build: reading files to compare them with the last build",
      "build: compressing the changed files",
      "build: cutting large files into chunks",
      "build: packing the new chunks",
      "build: checking the new chunk indexes against their files",
      "build: making patches from the previous revision",
      "build: writing the manifest"};
  // The phases said, by their titles; every other line of the build's is where a phase is.
  const auto phases_of = [&titles](const std::vector<std::string>& lines) {
    std::vector<std::string> said;
    for (const std::string& line : lines) {
      if (!line.starts_with("build: ")) continue;
      const auto title = std::find_if(titles.begin(), titles.end(),
                                      [&line](const auto& t) { return line.starts_with(t); });
      if (title != titles.end()) {
        said.push_back(*title);
      } else {
        EXPECT_NE(line.find(" of "), std::string::npos) << line;
      }
    }
    return said;
  };
  std::string said;
  std::string printed;
  ASSERT_EQ(RunPublisher(build, "", Path("work"), said, &printed), 0) << said;
  WriteFile("client/system/data/big.dat", testing::MixedBytes(1500000, 9));
  ASSERT_EQ(RunPublisher(build, "", Path("work"), said, &printed), 0) << said;
  std::vector<std::string> lines = LinesOf(printed);
  EXPECT_EQ(phases_of(lines), titles) << printed;
  const auto report = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("published revision");
  });
  ASSERT_NE(report, lines.end()) << printed;
  EXPECT_TRUE(std::none_of(report, lines.end(), [](const std::string& line) {
    return line.starts_with("build: ");
  })) << printed;

  std::vector<std::string> dry = build;
  dry.push_back("--dry-run");
  WriteFile("client/system/data/big.dat", testing::MixedBytes(1500000, 10));
  const auto tree = Snapshot(Path("tree"));
  ASSERT_EQ(RunPublisher(dry, "", Path("work"), said, &printed), 0) << said;
  EXPECT_EQ(said, "");
  EXPECT_EQ(Snapshot(Path("tree")), tree);
  lines = LinesOf(printed);
  EXPECT_EQ(phases_of(lines), std::vector<std::string>{titles.front()}) << printed;
  EXPECT_NE(printed.find("\nchanged 1 file (1.5 MB): system/data/big.dat (1.5 MB)\n"),
            std::string::npos)
      << printed;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "dry run: nothing was written");
}

// --help and --version answer on standard output with status 0, the program's and each
// command's alike; a call without a command is told its usage on standard error.
TEST_F(Publisher, HelpAndVersionAnswerOnStandardOutput) {
  fs::create_directory(Path("work"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string printed_starts;  // on standard output
    std::string said_starts;     // on standard error
  };
  const std::string version = "tolvane-publish " TOLVANE_VERSION "\n";
  const Case cases[] = {
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"build", "--version"}, 0, version, ""},
      {{"--help"}, 0, "tolvane-publish: publishes a game client", ""},
      {{"build", "--help"}, 0, "Usage: tolvane-publish build --client DIR", ""},
      {{"build", "--rev", "5", "-h"}, 0, "Usage: tolvane-publish build --client DIR", ""},
      {{"keygen", "--help"}, 0, "Usage: tolvane-publish keygen --public FILE", ""},
      {{"serve", "--help"}, 0, "Usage: tolvane-publish serve DIR", ""},
      {{}, 2, "", "tolvane-publish: publishes a game client"},
  };
  for (const Case& c : cases) {
    std::string said;
    std::string printed;
    const std::string name = c.args.empty() ? "(nothing)" : c.args.front() + "...";
    EXPECT_EQ(RunPublisher(c.args, "", Path("work"), said, &printed), c.status) << name;
    EXPECT_EQ(printed.substr(0, c.printed_starts.size()), c.printed_starts) << name;
    EXPECT_EQ(said.substr(0, c.said_starts.size()), c.said_starts) << name;
    if (c.said_starts.empty()) {
      EXPECT_EQ(said, "") << name;
    }
  }
}

// The secret key is its owner's alone whatever the umask, as minisign writes it, and it opens
// with the password typed twice.
TEST_F(Publisher, KeygenWritesTheSecretKeyForItsOwnerAlone) {
  const std::string secret = Path("key.sec").string();
  const mode_t umask = ::umask(0);
  std::string said;
  const int status =
      RunPublisher({"keygen", "--public", Path("key.pub").string(), "--secret", secret},
                   "correct horse\ncorrect horse\n", Path(""), said);
  ::umask(umask);
  ASSERT_EQ(status, 0) << said;
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const auto key = publish::LoadSecretKey(secret, [] { return "correct horse"; });
  const auto pub = minisign::ParsePublicKey(ReadFile("key.pub"));
  ASSERT_TRUE(pub);
  const auto signature = minisign::ParseSignature(minisign::SignMessage(key, "bytes", "rev:1"));
  ASSERT_TRUE(signature);
  EXPECT_EQ(minisign::Verify(*signature, {*pub}, "bytes"), minisign::Verdict::kValid);
}

TEST_F(Publisher, RefusesFilesTheLauncherCouldNotUseAndNamesThem) {
  struct Case {
    std::string name;
    std::string message;
  };
  // Two names hold a character that is refused, the third has letters outside the code page. The
  // message starts with the path relative to the client folder.
  const Case cases[] = {
      {"bad|name.dat", "bad|name.dat: \"|\" in the name"},
      {"sub/c:d.dat", "sub/c:d.dat: \":\" in the name"},
      {"日本.dat", "日本.dat: name has characters that Windows-1251 cannot hold"},
  };
  for (const Case& c : cases) {
    WriteFile("client/" + c.name, "x");
    try {
      BuildTree(options_);
      ADD_FAILURE() << "no refusal for " << c.name;
    } catch (const publish::PublishError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    // No build has succeeded in this test yet, so a manifest here would mean that one was written
    // despite the refusal.
    EXPECT_FALSE(fs::exists(Path("tree/files.lst.bz2"))) << c.name;
    // Removed so that the next case is refused for its own name and not for this one.
    fs::remove(Path("client/" + c.name));
  }
  { std::ofstream huge(Path("client/huge.bin")); }
  // 1 << 31 is 2147483648, one more than a signed 32-bit integer can hold.
  fs::resize_file(Path("client/huge.bin"), std::uintmax_t{1} << 31);  // sparse: nothing is written
  EXPECT_THROW(BuildTree(options_), publish::PublishError);
}

TEST_F(Publisher, ServeHandsTheTreeToTheLaunchersDownload) {
  BuildTree(options_);
  // Port 0 lets the system choose a free port, which Port() then reports.
  publish::TreeServer server(Path("tree"), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  // The launcher asks for the manifest path's Windows-1251 bytes, percent-encoded.
  const std::string cases[] = {
      "files.lst.bz2",
      "system/l2.exe.bz2",
      "%D1%EE%F5%F0%E0%ED%E5%ED%E8%FF/%F4%E0%E9%EB.dat.bz2",
  };
  for (const std::string& path : cases) {
    bool fetched = false;
    testing::RecordingView view;
    testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
      fetched = FetchToFile(worker, base + path, Path("got.bz2").string()).stored;
    });
    EXPECT_TRUE(fetched) << path;
  }
  // Each download wrote to the same got.bz2, so it now holds the last one, the file with the
  // Cyrillic path.
  EXPECT_EQ(Decompress(Path("got.bz2")), files_.at("Сохранения/файл.dat"));
  bool outside = true;
  testing::RecordingView view;
  testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
    outside = FetchToFile(worker, base + "../client/empty.txt", Path("escape").string()).stored;
  });
  // Stored says only that a body was written to disk, and the body of a refusal is written too;
  // the content below tells the two apart.
  EXPECT_TRUE(outside);
  EXPECT_EQ(ReadFile("escape"), "Not found\n");  // never a file outside the tree
}

// The signature always names its channel: live unless the operator names another, so that a
// staging tree signed without a thought for channels is not taken for live by every launcher.
TEST_F(Publisher, ASignatureNamesLiveUnlessAnotherChannelIsGiven) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("");
  WriteFile("key.sec", keys.secret_key);
  options_.signing_key = publish::LoadSecretKey(Path("key.sec"), [] { return std::string(); });
  struct Case {
    std::string option;  // --channel; empty: not given
    std::string written;
  };
  for (const Case& c : {Case{"", "live"}, Case{"staging", "staging"}}) {
    options_.channel = c.option;
    ++options_.revision;
    BuildTree(options_);
    const auto signature = minisign::ParseSignature(ReadFile("tree/files.lst.bz2.minisig"));
    ASSERT_TRUE(signature) << c.option;
    EXPECT_EQ(minisign::ReadTrustedComment(signature->trusted_comment).channel, c.written)
        << signature->trusted_comment;
  }
}

// A signed tree: the signature verifies over the manifest with the key's public half, here and in
// the minisign program; its trusted comment carries the time, the revision, the channel and the
// expiry.
TEST_F(Publisher, ASignedTreeVerifiesWithTheKeyHereAndInMinisign) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("");
  WriteFile("key.pub", keys.public_key);
  WriteFile("key.sec", keys.secret_key);
  // An empty password makes an unprotected key, so the callback must not run; if it does, the test
  // fails.
  options_.signing_key = publish::LoadSecretKey(Path("key.sec"), [] {
    ADD_FAILURE() << "a key without a password asks for none";
    return std::string();
  });
  options_.expires_after_days = 30;
  options_.channel = "live";
  BuildTree(options_);
  const auto key = minisign::ParsePublicKey(keys.public_key);
  ASSERT_TRUE(key);
  const auto signature = minisign::ParseSignature(ReadFile("tree/files.lst.bz2.minisig"));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(signature->prehashed);
  EXPECT_EQ(minisign::Verify(*signature, {*key}, ReadFile("tree/files.lst.bz2")),
            minisign::Verdict::kValid);
  // The tabs on both sides make this match the whole field: rev:120 would not pass for rev:12.
  EXPECT_NE(signature->trusted_comment.find("\trev:12\t"), std::string::npos);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const minisign::TrustedComment comment = minisign::ReadTrustedComment(signature->trusted_comment);
  EXPECT_EQ(comment.channel, "live");
  // A missing timestamp counts as 0 and misses by decades. The 60 seconds allow for the time
  // between the build and this check.
  EXPECT_NEAR(static_cast<double>(comment.timestamp.value_or(0) - now), 0.0, 60.0);
  const std::optional<std::int64_t> expires = comment.expires;
  ASSERT_TRUE(expires);
  // 30 days are 2592000 seconds, counted from about the time of signing.
  EXPECT_NEAR(static_cast<double>(*expires - now), 30 * 86400.0, 60.0);
  const std::string check = "minisign -V -q -p " + Path("key.pub").string() + " -m " +
                            Path("tree/files.lst.bz2").string() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

// A password-protected key, as minisign protects it: the right password opens it and the
// minisign program signs with it; a wrong one is refused by name.
TEST_F(Publisher, APasswordProtectedKeyOpensOnlyWithItsPassword) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("correct horse");
  WriteFile("key.pub", keys.public_key);
  WriteFile("key.sec", keys.secret_key);
  const auto key = publish::LoadSecretKey(Path("key.sec"), [] { return "correct horse"; });
  const auto check = minisign::ParseSignature(minisign::SignMessage(key, "bytes", "rev:1"));
  ASSERT_TRUE(check);
  EXPECT_EQ(minisign::Verify(*check, {*minisign::ParsePublicKey(keys.public_key)}, "bytes"),
            minisign::Verdict::kValid);
  try {
    publish::LoadSecretKey(Path("key.sec"), [] { return "wrong"; });
    ADD_FAILURE() << "a wrong password opened the key";
  } catch (const publish::PublishError& error) {
    EXPECT_NE(std::string(error.what()).find("wrong password"), std::string::npos);
  }
  WriteFile("message", "signed by minisign");
  const std::string sign = "printf 'correct horse\\n' | minisign -S -s " +
                           Path("key.sec").string() + " -m " + Path("message").string() +
                           " >/dev/null 2>&1 && minisign -V -q -p " + Path("key.pub").string() +
                           " -m " + Path("message").string() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(sign.c_str()), 0);
}

// The first line of the answer to a request sent over a socket exactly as written: a client library
// would clean the path before sending it.
std::string RawStatusLine(int port, const std::string& target) {
  const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Five seconds without data end the read loop, so a server that never answers gives an empty
  // string instead of a hanging test.
  timeval limit{5, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // HTTP/1.0 without keep-alive: the server closes the connection after its answer, and that
    // ends the read loop.
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(connection, request.data(), request.size(), 0);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(connection, buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, n);
  }
  ::close(connection);
  // Without a line end, find gives npos and the whole answer comes back; a failed connection gives
  // an empty string.
  return answer.substr(0, answer.find("\r\n"));
}

// A second trial server on a port already served would share its requests with the first.
TEST_F(Publisher, ServeRefusesAPortAlreadyServed) {
  BuildTree(options_);
  const publish::TreeServer first(Path("tree"), 0);
  try {
    const publish::TreeServer second(Path("tree"), first.Port());
    ADD_FAILURE() << "a second server took port " << first.Port();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(
        std::string(error.what()),
        "cannot listen on 127.0.0.1:" + std::to_string(first.Port()) + ": Address already in use");
  }
}

TEST_F(Publisher, ServeRefusesEveryPathThatLeavesItsTree) {
  BuildTree(options_);
  // By its spelling a path through this link stays in the tree, but it leads to /etc, so checking
  // the text of the path alone would not be enough.
  fs::create_directory_symlink("/etc", Path("tree/system/link"));
  const publish::TreeServer server(Path("tree"), 0);
  // Dot-dot appears plain, percent-encoded, with encoded slashes and with backslashes; then come
  // drive letters, the link, a dot or empty segment, and a zero byte. The dot and double-slash
  // forms would resolve to files in the tree and are refused all the same.
  const std::string refused[] = {
      "//etc/passwd",
      "/../../../../etc/passwd",
      "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
      "/..%2f..%2f..%2fetc%2fpasswd",
      "/system%5c..%5c..%5cfiles.lst.bz2",
      "/system\\..\\files.lst.bz2",
      "/C:/Windows/win.ini",
      "/c:%5cwindows%5cwin.ini",
      "/system/link/passwd",
      "/./files.lst.bz2",
      "/system//l2.exe.bz2",
      "/files.lst.bz2%00.txt",
      "/%2fetc%2fpasswd",
  };
  for (const std::string& target : refused) {
    const std::string status = RawStatusLine(server.Port(), target);
    // The spaces pin the match to the status code. An empty line would pass this check too, which
    // is why the next one asks for an answer.
    EXPECT_EQ(status.find(" 200 "), std::string::npos) << target << ": " << status;
    EXPECT_FALSE(status.empty()) << target << ": no answer";
  }
  // Plain paths must still work, or a server that refuses everything would pass the loop above.
  EXPECT_NE(RawStatusLine(server.Port(), "/files.lst.bz2").find(" 200 "), std::string::npos);
  EXPECT_NE(RawStatusLine(server.Port(), "/system/l2.exe.bz2").find(" 200 "), std::string::npos);
}

}  // namespace
}  // namespace tolvane
