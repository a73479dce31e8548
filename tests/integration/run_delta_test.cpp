// Whole update runs against a tree published with its chunk folder: a large file the player has a
// copy of comes by its changed parts, whatever the copy is, and the right file comes whatever the
// server does wrong with the parts, through the whole .bz2.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "publish/signing/signing.h"
#include "publish/tree/publisher.h"
#include "run/update_run.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/served_sandbox.h"
#include "support/test_server.h"
#include "support/worker_harness.h"
#include "util/file_io.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::Md5Of;

// Text-like bytes (about 3:1 under bzip2), as game data packs and scripts mostly are.
std::string PackBytes(std::size_t size, std::uint32_t seed) {
  static constexpr const char* kWords[] = {"item",  "npc ", "skill", "0x1f ", "quest", "\r\n",
                                           "drop ", "map ", "level", "=",     "; ",    "rate "};
  std::string bytes;
  bytes.reserve(size + 16);
  std::uint32_t state = seed;
  while (bytes.size() < size) {
    state = state * 1664525u + 1013904223u;
    bytes += kWords[(state >> 24) % 12];
    bytes += std::to_string((state >> 8) % 1000);
  }
  bytes.resize(size);
  return bytes;
}

std::string Overwritten(std::string bytes, std::size_t at, std::size_t count, char with) {
  bytes.replace(at, count, count, with);
  return bytes;
}
std::string Inserted(std::string bytes, std::size_t at, const std::string& what) {
  return bytes.insert(at, what);
}
std::string Deleted(std::string bytes, std::size_t at, std::size_t count) {
  return bytes.erase(at, count);
}
std::string Moved(const std::string& bytes, std::size_t from, std::size_t count, std::size_t to) {
  std::string moved = bytes.substr(0, from) + bytes.substr(from + count);
  return moved.insert(to - count, bytes.substr(from, count));
}

class DeltaUpdate : public testing::ServedSandbox {
 protected:
  static constexpr const char* kBig = "data/big.pak";

  void SetUp() override {
    ServedSandbox::SetUp();
    fs::create_directories(Path("game"));
    fs::create_directories(Path("client/data"));
    fs::current_path(Path("game"));
  }
  void TearDown() override {
    fs::current_path(Root());
    ServedSandbox::TearDown();
  }

  // Publishes revision `revision` of the client with `big` as its large file.
  void Publish(std::int32_t revision, const std::string& big,
               std::optional<minisign::SecretKey> key = std::nullopt) {
    WriteFile(std::string("client/") + kBig, big);
    WriteFile("client/data/small.txt", "small " + std::to_string(revision));
    // The publisher takes a file of the same size and time for unchanged; a file system whose
    // times are coarse (wine's) could give two quick revisions the same.
    for (const char* file : {kBig, "data/small.txt"}) {
      fs::last_write_time(Path(std::string("client/") + file),
                          fs::file_time_type::clock::now() + std::chrono::seconds(revision));
    }
    publish::BuildTree({.client = Path("client"),
                        .out = Path("www"),
                        .revision = revision,
                        .threads = 2,
                        .signing_key = std::move(key)});
    revision_ = revision;
  }

  struct Outcome {
    std::string status;
    std::vector<std::string> reasons;
    std::int64_t bytes = 0;
    std::vector<std::string> parts_lines;
    std::int64_t queue_total = 0;       // as the view was last told
    std::int64_t queue_downloaded = 0;  // likewise
  };

  // One run from revision `revision_ - 1` with `local` as the player's copy of the large file.
  Outcome RunWithCopy(const std::string& local, const std::string& keys = {}, bool delta = true) {
    fs::current_path(Root());
    fs::remove_all(Path("game"));
    fs::create_directories(Path("game/data"));
    fs::current_path(Path("game"));
    WriteFile(std::string("game/") + kBig, local);
    testing::RecordingView view;
    Outcome outcome;
    const std::string error =
        testing::ErrorText(testing::RunOnWorker(view, [&](testing::ScriptedWorker& worker) {
          worker.options.updates_url = server_->Url("");
          worker.options.at_revision = revision_ - 1;
          worker.options.hosts_folder = Path("etc").string();
          worker.options.jobs = 2;
          worker.options.delta = delta;
          if (!keys.empty()) worker.options.trusted_keys = *minisign::ParsePublicKeyList(keys);
          RunUpdate(worker);
          outcome.status = worker.state.status_text;
          outcome.bytes = worker.results.bytes;
          outcome.parts_lines = worker.results.parts_lines;
        }));
    EXPECT_EQ(error, "");
    outcome.reasons = view.reasons;
    outcome.queue_total = view.queue.total;
    outcome.queue_downloaded = view.queue.done;
    return outcome;
  }

  std::int64_t WholeBytes() const {
    return static_cast<std::int64_t>(fs::file_size(Path(std::string("www/") + kBig + ".bz2")));
  }

  std::string Game(const std::string& relative) const { return ReadFile("game/" + relative); }

  static bool Says(const Outcome& outcome, const std::string& part) {
    for (const std::string& line : outcome.parts_lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  std::int32_t revision_ = 0;
};

// Three revisions of a 6 MiB pack: in-place edits, an insertion and a deletion, then a moved
// region and an append. Copies of every kind come right, by parts where that is cheaper, never
// costing more than the whole file plus the small index.
TEST_F(DeltaUpdate, EveryKindOfLocalCopyEndsAsTheServersFileWithinItsBound) {
  constexpr std::size_t kMiB = 1 << 20;
  const std::string first = PackBytes(6 * kMiB, 1);
  const std::string second = Deleted(
      Inserted(Overwritten(first, kMiB, 1000, '#'), 3 * kMiB, PackBytes(5000, 2)), 4 * kMiB, 3000);
  const std::string third = Moved(second, kMiB / 2, 200 << 10, 5 * kMiB) + PackBytes(10000, 3);
  Publish(1, first);
  Publish(2, second);
  Publish(3, third);
  const std::int64_t whole = WholeBytes();

  struct Copy {
    const char* what;
    std::string local;
    bool by_parts;   // else: whole, for it would cost more by parts
    double at_most;  // of the whole file's bytes
  };
  const std::vector<Copy> copies = {
      {"one revision old", second, true, 0.25},
      {"two revisions old", first, true, 0.4},
      {"an in-place edit", Overwritten(third, 2 * kMiB, 1000, 'x'), true, 0.25},
      {"an insertion", Inserted(third, 2 * kMiB, PackBytes(5000, 9)), true, 0.25},
      {"a deletion", Deleted(third, 2 * kMiB, 3000), true, 0.25},
      {"a moved region", Moved(third, kMiB, 300 << 10, 4 * kMiB), true, 0.4},
      {"damaged", Overwritten(third, 3 * kMiB, 64 << 10, '\0'), true, 0.25},
      {"cut short", third.substr(0, 5 * kMiB), true, 0.5},
      {"unrelated", PackBytes(6 * kMiB, 77), false, 1.02},
      {"empty", "", false, 1.02},
  };
  for (const Copy& copy : copies) {
    SCOPED_TRACE(copy.what);
    const Outcome outcome = RunWithCopy(copy.local);
    EXPECT_EQ(outcome.reasons, std::vector<std::string>{});
    EXPECT_EQ(Md5Of(Game(kBig)), Md5Of(third));
    EXPECT_EQ(Says(outcome, "по частям: data\\big.pak"), copy.by_parts);
    EXPECT_LE(outcome.bytes, static_cast<std::int64_t>(copy.at_most * whole))
        << "of " << whole << " whole";
    EXPECT_FALSE(fs::exists(Path(std::string("game/") + kBig + ".bz2")));
    EXPECT_FALSE(fs::exists(Path(std::string("game/") + kBig + ".tolvane-new")));
  }
}

// A copy one revision old, against a server that gets the parts wrong in every way it can: each
// run ends with the right file, fetched whole, and the log says why.
TEST_F(DeltaUpdate, PartsTheServerGetsWrongGiveWayToTheWholeFile) {
  constexpr std::size_t kMiB = 1 << 20;
  const std::string old = PackBytes(3 * kMiB, 4);
  const std::string now = Inserted(Overwritten(old, kMiB, 2000, '#'), 2 * kMiB, "new table");
  Publish(1, old);
  Publish(2, now);
  // The copy is exactly revision 1, which the patch list serves: without it, the copy goes by the
  // chunks of the file's index, as any other copy does.
  const std::string patches = "www/chunks/2.patches";
  const std::string patches_text = ReadFile(patches);
  // The list's one line: "old md5|new md5|patch|size|new size".
  const std::string patch_line =
      patches_text.substr(patches_text.rfind('\n', patches_text.size() - 2) + 1);
  const std::string patch = "/chunks/" + patch_line.substr(66, 32) + ".patch";
  fs::remove(Path(patches));
  const std::string list = "www/chunks/2.lst";
  const std::string list_text = ReadFile(list);
  // The list's one file line: "md5|index|size"; its index is the one to spoil.
  const std::string line = list_text.substr(list_text.rfind('\n', list_text.size() - 2) + 1);
  const std::string index = line.substr(33, 32) + ".idx";
  std::vector<std::string> packs;
  for (const auto& entry : fs::directory_iterator(Path("www/chunks"))) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".pack")) packs.push_back("/chunks/" + name);
  }
  ASSERT_EQ(packs.size(), 2u);
  const auto everything_of = [&](const std::function<void(const std::string&)>& act) {
    return [&packs, act] {
      for (const std::string& pack : packs) act(pack);
    };
  };
  struct Case {
    const char* what;
    std::function<void()> break_it;
    const char* said;  // in the log's line
  };
  const std::vector<Case> cases = {
      {"ranges answered whole with 200",
       everything_of([&](const std::string& p) { server_->Chunked(p); }), "целиком: data\\big.pak"},
      {"ranges refused with 416",
       everything_of([&](const std::string& p) { server_->RefuseRanges(p, 416); }),
       "целиком: data\\big.pak"},
      {"a pruned pack", everything_of([&](const std::string& p) {
         fs::rename(Path("www" + p), Path("www" + p + ".away"));
       }),
       "целиком: data\\big.pak"},
      {"a stale pack", everything_of([&](const std::string& p) {
         const std::string bytes = ReadFile("www" + p);
         WriteFile("www" + p + ".away", bytes);
         WriteFile("www" + p, Overwritten(bytes, bytes.size() / 2, 64, '\x55'));
       }),
       "целиком: data\\big.pak"},
      {"an index that does not verify",
       [&] {
         const std::string path = "www/chunks/" + index;
         const std::string bytes = ReadFile(path);
         WriteFile(path + ".away", bytes);
         WriteFile(path, Overwritten(bytes, bytes.size() - 5, 1, '\x01'));
       },
       "не тот, что назван в списке"},
      {"a list that does not read",
       [&] { WriteFile(list, list_text.substr(0, list_text.size() - 7)); },
       "части файлов не использованы"},
      {"a list of another revision",
       [&] {
         std::string other = list_text;
         other.replace(other.find("Rev|2"), 5, "Rev|1");
         WriteFile(list, other);
       },
       "части файлов не использованы"},
  };
  const auto heal = [&] {
    for (const std::string& pack : packs) server_->Heal(pack);
    server_->Heal(patch);
    std::vector<fs::path> away;
    for (const auto& entry : fs::recursive_directory_iterator(Path("www"))) {
      if (entry.path().extension() == ".away") away.push_back(entry.path());
    }
    for (const fs::path& path : away) fs::rename(path, fs::path(path).replace_extension());
    WriteFile(list, list_text);
  };
  const auto run_broken = [&](const Case& broken) {
    SCOPED_TRACE(broken.what);
    broken.break_it();
    const Outcome outcome = RunWithCopy(old);
    heal();
    EXPECT_EQ(outcome.reasons, std::vector<std::string>{});
    EXPECT_EQ(Md5Of(Game(kBig)), Md5Of(now));
    EXPECT_TRUE(Says(outcome, broken.said));
    EXPECT_FALSE(Says(outcome, "по частям"));
    // A file planned by parts that came whole raised the queue's total to what it took.
    EXPECT_EQ(outcome.queue_total, outcome.queue_downloaded);
  };
  for (const Case& broken : cases) run_broken(broken);
  // Healed, the same copy comes by parts: the cases above were refused for what they broke.
  const Outcome healed = RunWithCopy(old);
  EXPECT_TRUE(Says(healed, "по частям: data\\big.pak"));
  EXPECT_EQ(Md5Of(Game(kBig)), Md5Of(now));

  // By its patch, the same copy meets what a server can get wrong with the patch.
  WriteFile(patches, patches_text);
  const std::vector<Case> patch_cases = {
      {"the patch's range answered whole with 200", [&] { server_->Chunked(patch); },
       "целиком: data\\big.pak"},
      {"the patch's range refused with 416", [&] { server_->RefuseRanges(patch, 416); },
       "целиком: data\\big.pak"},
      {"a pruned patch", [&] { fs::rename(Path("www" + patch), Path("www" + patch + ".away")); },
       "целиком: data\\big.pak"},
      {"a stale patch",
       [&] {
         const std::string bytes = ReadFile("www" + patch);
         WriteFile("www" + patch + ".away", bytes);
         WriteFile("www" + patch, Overwritten(bytes, bytes.size() / 2, 8, '\x55'));
       },
       "the fetched patch is not the one its list names"},
  };
  for (const Case& broken : patch_cases) run_broken(broken);
  // A patch list that does not read leaves the copy to its chunks.
  WriteFile(patches, patches_text.substr(0, patches_text.size() - 3));
  const Outcome by_chunks = RunWithCopy(old);
  EXPECT_TRUE(Says(by_chunks, "заплатки не использованы"));
  EXPECT_TRUE(Says(by_chunks, "по частям: data\\big.pak"));
  WriteFile(patches, patches_text);
  const Outcome by_patch = RunWithCopy(old);
  EXPECT_TRUE(Says(by_patch, "по частям: data\\big.pak"));
  EXPECT_FALSE(Says(by_patch, "заплатки не использованы"));
  EXPECT_LT(by_patch.bytes, by_chunks.bytes);
  EXPECT_EQ(Md5Of(Game(kBig)), Md5Of(now));
}

// With trusted keys, only lists signed for the manifest's revision are used (the patch list, then
// the chunk list); --no-delta and a tree without a chunk folder bring the file whole, as before.
TEST_F(DeltaUpdate, TheListIsUsedOnlyWhenItsSignatureAndTheRunAllowIt) {
  constexpr std::size_t kMiB = 1 << 20;
  const std::string old = PackBytes(2 * kMiB, 5);
  const std::string now = Overwritten(old, kMiB, 3000, '%');
  const minisign::SecretKey key = publish::NewSecretKey();
  const std::string keys = minisign::PublicKeyLine(key);
  Publish(1, old, key);
  Publish(2, now, key);
  const std::string signature = ReadFile("www/chunks/2.lst.minisig");

  // The patch list is held to the same signature as the chunk list; refused, the copy goes by its
  // chunks.
  EXPECT_TRUE(Says(RunWithCopy(old, keys), "по частям: data\\big.pak"));
  const std::string patches = "www/chunks/2.patches";
  const std::string patches_text = ReadFile(patches);
  WriteFile(patches, patches_text + patches_text.substr(
                                        patches_text.rfind('\n', patches_text.size() - 2) + 1));
  const Outcome refused = RunWithCopy(old, keys);
  EXPECT_TRUE(Says(refused, "подпись списка заплаток"));
  EXPECT_TRUE(Says(refused, "по частям: data\\big.pak"));
  fs::remove(Path(patches + ".minisig"));
  EXPECT_TRUE(Says(RunWithCopy(old, keys), "список заплаток"));
  fs::remove(Path(patches));

  EXPECT_TRUE(Says(RunWithCopy(old, keys), "по частям: data\\big.pak"));
  fs::remove(Path("www/chunks/2.lst.minisig"));
  EXPECT_TRUE(Says(RunWithCopy(old, keys), "не подписан"));
  WriteFile("www/chunks/2.lst.minisig", signature);
  // Still a list, but not the one that was signed.
  const std::string listed = ReadFile("www/chunks/2.lst");
  WriteFile("www/chunks/2.lst", listed + listed.substr(listed.rfind('\n', listed.size() - 2) + 1));
  EXPECT_TRUE(Says(RunWithCopy(old, keys), "подпись списка частей"));

  const Outcome without = RunWithCopy(old, keys, false);
  EXPECT_EQ(without.parts_lines, std::vector<std::string>{});
  EXPECT_GE(without.bytes, WholeBytes());
  fs::remove_all(Path("www/chunks"));
  const Outcome old_tree = RunWithCopy(old);
  EXPECT_TRUE(Says(old_tree, "сервер не публикует"));
  EXPECT_EQ(Md5Of(Game(kBig)), Md5Of(now));
}

}  // namespace
}  // namespace tolvane
