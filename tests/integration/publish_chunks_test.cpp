#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bzip2/bzip2_bytes.h"
#include "delta_formats/chunk_index.h"
#include "delta_formats/chunk_list.h"
#include "delta_formats/chunking.h"
#include "delta_formats/file_patch.h"
#include "delta_formats/patch_list.h"
#include "publish/signing/signing.h"
#include "publish/tree/publisher.h"
#include "support/bzip2_data.h"
#include "support/digest.h"
#include "support/memory_stream.h"
#include "support/sandbox.h"
#include "trust/minisign.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using chunking::ChunkIndex;
using manifest::ChunkList;
using testing::Md5Of;

constexpr std::size_t kBigSize = 3 << 20;
constexpr std::size_t kMiddle = kBigSize / 2;

// Words drawn from a small vocabulary: compresses about as well as a game's data files, and gives
// the chunker content to cut at.
std::string TextLikeBytes(std::size_t size, unsigned seed) {
  std::vector<std::string> words;
  unsigned state = seed;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 3000; ++i) {
    std::string word(3 + next() % 7, ' ');
    for (char& c : word) c = static_cast<char>('a' + next() % 26);
    words.push_back(word + ' ');
  }
  std::string bytes;
  while (bytes.size() < size) bytes += words[next() % words.size()];
  bytes.resize(size);
  return bytes;
}

class PublishChunks : public testing::Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    base_ = TextLikeBytes(kBigSize, 11);
    Write("data/big.dat", base_);
    Write("small.txt", "a file far below the size that gets chunks");
    options_.client = Path("client");
    options_.out = Path("tree");
  }

  // The client's file, with a modification time past the last build's so that it is seen anew.
  void Write(const std::string& name, const std::string& content) {
    WriteFile("client/" + name, content);
    fs::last_write_time(Path("client/" + name),
                        fs::file_time_type::clock::now() + std::chrono::seconds(++writes_));
    client_[name] = content;
  }

  // The big file with `text` put in at its middle: the chunks around it change, no others.
  void EditBigFile(const std::string& text) {
    Write("data/big.dat", base_.substr(0, kMiddle) + text + base_.substr(kMiddle));
  }

  publish::PublishReport Build(std::int32_t revision) {
    options_.revision = revision;
    return publish::BuildTree(options_);
  }

  ChunkList List(std::int32_t revision) {
    const auto list =
        manifest::ReadChunkList(ReadFile("tree/chunks/" + manifest::ChunkListFileName(revision)));
    EXPECT_TRUE(list) << "no list of revision " << revision;
    return list.value_or(ChunkList{});
  }

  // The index the revision's list names for the big file as it is now, checked against its name.
  std::pair<std::string, ChunkIndex> BigIndex(std::int32_t revision) {
    const ChunkList list = List(revision);
    const auto named = list.indexes.find(Md5Of(client_.at("data/big.dat")));
    if (named == list.indexes.end()) {
      ADD_FAILURE() << "revision " << revision << " lists no index of the big file";
      return {};
    }
    const std::string file = chunking::IndexFileName(named->second.hash);
    const std::string bytes = ReadFile("tree/chunks/" + file);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), named->second.size);
    EXPECT_EQ(
        chunking::HashChunk(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        named->second.hash);
    std::string why;
    const auto index = chunking::ReadIndexFile(bytes, &why);
    EXPECT_TRUE(index) << why;
    return {file, index.value_or(ChunkIndex{})};
  }

  // The file as a player rebuilds it from the packs, each chunk checked against its hash.
  std::string FromPacks(const ChunkIndex& index) {
    std::map<std::uint32_t, std::string> decoded;
    std::string file;
    for (const chunking::ChunkPlace& chunk : index.chunks) {
      auto raw = decoded.find(chunk.frame);
      if (raw == decoded.end()) {
        const chunking::Frame& frame = index.frames[chunk.frame];
        const std::string pack =
            ReadFile("tree/chunks/" + chunking::PackFileName(index.packs[frame.pack].hash));
        EXPECT_EQ(pack.size(), index.packs[frame.pack].size);
        const auto bytes =
            chunking::DecodeFrame(pack.substr(frame.offset, frame.length), frame.raw_length);
        if (!bytes) {
          ADD_FAILURE() << "a frame at " << frame.offset << " does not decode";
          return file;
        }
        raw = decoded.emplace(chunk.frame, *bytes).first;
      }
      const std::string bytes = raw->second.substr(chunk.offset_in_frame, chunk.length);
      EXPECT_EQ(
          chunking::HashChunk(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
          chunk.hash);
      file += bytes;
    }
    return file;
  }

  std::set<std::string> ChunkFolder(const std::string& ending) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("tree/chunks"))) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(ending)) names.insert(name);
    }
    return names;
  }

  std::set<std::string> PacksOf(const ChunkIndex& index) {
    std::set<std::string> packs;
    for (const chunking::PackName& pack : index.packs) {
      packs.insert(chunking::PackFileName(pack.hash));
    }
    return packs;
  }

  std::string base_;
  std::map<std::string, std::string> client_;
  publish::PublishOptions options_;
  int writes_ = 0;
};

TEST_F(PublishChunks, TheLargeFileIsListedAndItsChunksGiveItBackBesideTheUsualBz2) {
  const auto report = Build(1);
  for (const auto& [name, content] : client_) {
    // The .bz2 is the one stream that bzip2 -9 makes of the file, as before there were chunks.
    const std::string bz2 = ReadFile("tree/" + name + ".bz2");
    EXPECT_TRUE(bz2 == testing::Bzip2Compress(content)) << name;
    EXPECT_EQ(std::system(("bzip2 -tq '" + Path("tree/" + name + ".bz2").string() + "'").c_str()),
              0)
        << name;
  }
  const ChunkList list = List(1);
  EXPECT_EQ(list.revision, 1);
  ASSERT_EQ(list.indexes.size(), 1u);
  EXPECT_FALSE(list.indexes.contains(Md5Of(client_.at("small.txt"))));

  const ChunkIndex index = BigIndex(1).second;
  EXPECT_EQ(index.file_size, kBigSize);
  EXPECT_EQ(DigestToHex(index.md5), Md5Of(base_));
  const std::string rebuilt = FromPacks(index);
  EXPECT_EQ(rebuilt.size(), kBigSize);
  EXPECT_EQ(Md5Of(rebuilt), Md5Of(base_));
  EXPECT_EQ(ChunkFolder(".pack"), PacksOf(index));

  EXPECT_FALSE(report.delta.previous_revision);
  EXPECT_EQ(report.delta.large_files, 1u);
  std::uintmax_t folder = 0;
  for (const auto& entry : fs::directory_iterator(Path("tree/chunks"))) folder += entry.file_size();
  EXPECT_EQ(report.delta.ChunkFolderGrowth(), folder);
}

TEST_F(PublishChunks, AnEditInTheMiddleAddsOnlyTheChangedChunks) {
  Build(1);
  const std::set<std::string> first_packs = ChunkFolder(".pack");
  EditBigFile("a paragraph the new revision put into the middle of the file");
  const auto report = Build(2);

  const ChunkIndex index = BigIndex(2).second;
  EXPECT_EQ(Md5Of(FromPacks(index)), Md5Of(client_.at("data/big.dat")));
  std::set<std::string> new_packs;
  for (const std::string& pack : ChunkFolder(".pack")) {
    if (!first_packs.contains(pack)) new_packs.insert(pack);
  }
  ASSERT_EQ(new_packs.size(), 1u);
  const std::uintmax_t pack_size = fs::file_size(Path("tree/chunks/" + *new_packs.begin()));
  EXPECT_LT(pack_size * 20, kBigSize);
  EXPECT_EQ(report.delta.new_pack_bytes, pack_size);
  EXPECT_EQ(report.delta.new_indexes, 1u);

  // Only the big file changed: without chunks a player of revision 1 takes its whole .bz2.
  EXPECT_EQ(report.delta.previous_revision, 1);
  EXPECT_EQ(report.delta.whole_download_bytes, fs::file_size(Path("tree/data/big.dat.bz2")));
  EXPECT_GT(report.delta.delta_download_bytes, report.delta.list_bytes);
  EXPECT_LT(report.delta.delta_download_bytes * 10, report.delta.whole_download_bytes);
}

TEST_F(PublishChunks, AnUnchangedRevisionWritesNoPackAndKeepsTheIndex) {
  Build(1);
  EditBigFile("an edit");
  Build(2);
  const std::set<std::string> packs = ChunkFolder(".pack");
  const auto [index_file, index] = BigIndex(2);
  const auto report = Build(3);
  EXPECT_EQ(ChunkFolder(".pack"), packs);
  EXPECT_EQ(BigIndex(3).first, index_file);
  EXPECT_EQ(report.delta.new_pack_bytes, 0u);
  EXPECT_EQ(report.delta.new_indexes, 0u);
  EXPECT_EQ(report.delta.whole_download_bytes, 0u);
  EXPECT_EQ(report.delta.delta_download_bytes, 0u);
}

// A pack that went missing from the server (a copy cut short, a hand that tidied up) takes the
// index that names it with it: the next build cuts the file again and writes the chunks anew.
TEST_F(PublishChunks, AnIndexWhosePackIsGoneIsMadeAnew) {
  Build(1);
  fs::remove(Path("tree/chunks/" + *ChunkFolder(".pack").begin()));
  const auto report = Build(2);
  EXPECT_EQ(report.delta.new_indexes, 1u);
  EXPECT_GT(report.delta.new_pack_bytes * 2, fs::file_size(Path("tree/data/big.dat.bz2")));
  EXPECT_EQ(Md5Of(FromPacks(BigIndex(2).second)), Md5Of(base_));
}

// Each revision puts its own text at the same place: the chunks there belong to that revision
// alone, while the rest of the file stays in revision 1's pack.
TEST_F(PublishChunks, KeptRevisionsKeepWhatTheyNameAndTheRestGoes) {
  options_.keep_revisions = 2;
  std::vector<std::pair<std::string, ChunkIndex>> indexes;
  std::set<std::string> written;
  for (std::int32_t revision = 1; revision <= 4; ++revision) {
    EditBigFile("the text of revision " + std::to_string(revision));
    Build(revision);
    indexes.push_back(BigIndex(revision));
    for (const std::string& pack : ChunkFolder(".pack")) written.insert(pack);
  }
  EXPECT_EQ(ChunkFolder(".lst"), (std::set<std::string>{"3.lst", "4.lst"}));
  EXPECT_EQ(ChunkFolder(".idx"), (std::set<std::string>{indexes[2].first, indexes[3].first}));
  std::set<std::string> named = PacksOf(indexes[2].second);
  named.merge(PacksOf(indexes[3].second));
  EXPECT_EQ(ChunkFolder(".pack"), named);
  EXPECT_LT(named.size(), written.size());
  // Revision 1's one pack holds most of what revision 4 is made of, so it stays.
  const std::set<std::string> first = PacksOf(indexes[0].second);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(PacksOf(indexes[3].second).contains(*first.begin()));
  EXPECT_EQ(Md5Of(FromPacks(indexes[3].second)), Md5Of(client_.at("data/big.dat")));
}

// A kept list that does not read may name any index or pack: the build removes nothing, not even
// the list of the revision that is no longer kept.
TEST_F(PublishChunks, AKeptListThatDoesNotReadKeepsEveryListIndexAndPack) {
  options_.keep_revisions = 2;
  EditBigFile("the text of revision 1");
  Build(1);
  EditBigFile("the text of revision 2");
  Build(2);
  WriteFile("tree/chunks/2.lst", "not a list");
  const std::set<std::string> indexes = ChunkFolder(".idx");
  const std::set<std::string> packs = ChunkFolder(".pack");
  EditBigFile("the text of revision 3");
  Build(3);
  EXPECT_EQ(ChunkFolder(".lst"), (std::set<std::string>{"1.lst", "2.lst", "3.lst"}));
  const std::set<std::string> indexes_after = ChunkFolder(".idx");
  const std::set<std::string> packs_after = ChunkFolder(".pack");
  for (const std::string& index : indexes) EXPECT_TRUE(indexes_after.contains(index)) << index;
  for (const std::string& pack : packs) EXPECT_TRUE(packs_after.contains(pack)) << pack;
}

TEST_F(PublishChunks, ASignedTreeSignsEachListAndRemovesTheSignatureWithItsList) {
  const publish::KeyFiles keys = publish::GenerateKeyPair("");
  WriteFile("key.sec", keys.secret_key);
  options_.signing_key = publish::LoadSecretKey(Path("key.sec"), [] { return std::string(); });
  options_.channel = "live";
  options_.keep_revisions = 1;
  Build(1);
  EditBigFile("signed again");
  Build(2);

  const auto key = minisign::ParsePublicKey(keys.public_key);
  ASSERT_TRUE(key);
  for (const std::string list : {"2.lst", "2.patches"}) {
    SCOPED_TRACE(list);
    const auto signature = minisign::ParseSignature(ReadFile("tree/chunks/" + list + ".minisig"));
    ASSERT_TRUE(signature);
    EXPECT_EQ(minisign::Verify(*signature, {*key}, ReadFile("tree/chunks/" + list)),
              minisign::Verdict::kValid);
    for (const std::string& part : {"\tfile:chunks/" + list + "\t", std::string("\trev:2\t"),
                                    std::string("\tchannel:live")}) {
      EXPECT_NE(signature->trusted_comment.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(minisign::Verify(*signature, {*key}, ReadFile("tree/files.lst.bz2")),
              minisign::Verdict::kBadSignature);
  }
  EXPECT_EQ(ChunkFolder(".minisig"), (std::set<std::string>{"2.lst.minisig", "2.patches.minisig"}));
}

// A pack spoilt on the server after revision 1 is found before revision 2's list names chunks in
// it: the build fails and the tree goes on serving revision 1.
TEST_F(PublishChunks, AChunkThatDoesNotCheckFailsTheBuildAndKeepsThePreviousRevision) {
  Build(1);
  const std::string pack = "tree/chunks/" + *ChunkFolder(".pack").begin();
  std::string bytes = ReadFile(pack);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
  WriteFile(pack, bytes);
  const std::string manifest = ReadFile("tree/files.lst.bz2");
  EditBigFile("an edit that keeps most chunks where they were");
  try {
    Build(2);
    ADD_FAILURE() << "a spoilt pack was taken";
  } catch (const publish::PublishError& error) {
    EXPECT_NE(std::string(error.what()).find("data/big.dat: "), std::string::npos) << error.what();
  }
  EXPECT_EQ(ChunkFolder(".lst"), std::set<std::string>{"1.lst"});
  EXPECT_TRUE(ReadFile("tree/files.lst.bz2") == manifest);
}

// The earlier content is read back from its packs: with its pack gone, the file gets no patch line
// (its players go by the chunks of the new index), and the build says why.
TEST_F(PublishChunks, AnEarlierContentWhosePackIsGoneGetsNoPatchAndANote) {
  Build(1);
  fs::remove(Path("tree/chunks/" + *ChunkFolder(".pack").begin()));
  EditBigFile("an edit after the pack went");
  const auto report = Build(2);
  const auto list = manifest::ReadPatchList(ReadFile("tree/chunks/2.patches"));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->patches.empty());
  ASSERT_EQ(report.delta.notes.size(), 1u);
  EXPECT_NE(report.delta.notes[0].find("data/big.dat: no patch from its earlier content: "),
            std::string::npos)
      << report.delta.notes[0];
  EXPECT_EQ(report.delta.patches, 0u);
}

// Revision after revision, the patch from the previous content holds about the bytes that changed
// and makes the new content of the old; an all new content is left whole; the patches go with the
// lists that name them.
TEST_F(PublishChunks, EachRevisionsPatchHoldsAboutTheChangedBytesAndMakesTheFile) {
  options_.keep_revisions = 2;
  Write("data/same.dat", base_);
  Build(1);
  const auto inserted = [](std::string bytes, std::size_t at, const std::string& what) {
    return bytes.insert(at, what);
  };
  const auto moved = [](const std::string& bytes, std::size_t from, std::size_t count,
                        std::size_t to) {
    std::string rest = bytes.substr(0, from) + bytes.substr(from + count);
    return rest.insert(to - count, bytes.substr(from, count));
  };
  std::string now = base_;
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> edit;
    std::uint64_t new_at_most;  // new bytes the patch may carry
    bool whole;
  } revisions[] = {
      {"an insertion",
       [&](const std::string& b) { return inserted(b, kMiddle, TextLikeBytes(5000, 21)); }, 5000,
       false},
      {"an overwrite",
       [&](const std::string& b) {
         return std::string(b).replace(1 << 20, 3000, TextLikeBytes(3000, 22));
       },
       3000, false},
      {"a deletion", [&](const std::string& b) { return std::string(b).erase(2 << 20, 4000); }, 64,
       false},
      {"a moved region",
       [&](const std::string& b) { return moved(b, 1 << 19, 200 << 10, 5 << 19); }, 64, false},
      {"an append", [&](const std::string& b) { return b + TextLikeBytes(7000, 23); }, 7000, false},
      {"all new", [&](const std::string&) { return TextLikeBytes(kBigSize, 99); }, 0, true},
  };
  std::int32_t revision = 1;
  for (const auto& r : revisions) {
    SCOPED_TRACE(r.what);
    const std::string before = now;
    now = r.edit(before);
    Write("data/big.dat", now);
    Write("data/same.dat", now);  // one patch serves both
    Build(++revision);
    const auto list =
        manifest::ReadPatchList(ReadFile("tree/chunks/" + manifest::PatchListFileName(revision)));
    ASSERT_TRUE(list);
    const auto line = list->patches.find({Md5Of(before), Md5Of(now)});
    ASSERT_NE(line, list->patches.end());
    EXPECT_EQ(list->patches.size(), 1u);
    if (r.whole) {
      EXPECT_FALSE(line->second);
      continue;
    }
    ASSERT_TRUE(line->second);
    const std::string file = ReadFile("tree/chunks/" + patching::PatchFileName(line->second->hash));
    EXPECT_EQ(static_cast<std::int64_t>(file.size()), line->second->size);
    EXPECT_EQ(chunking::HashChunk(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()),
              line->second->hash);
    EXPECT_EQ(line->second->new_size, now.size());
    const auto raw = DecodeBzip2(file, 64 << 20);
    ASSERT_TRUE(raw);
    testing::MemoryStream pieces(*raw);
    patching::PatchReader reader(pieces);
    std::uint64_t new_bytes = 0;
    while (const auto piece = reader.Next()) {
      if (piece->old_offset) continue;
      std::string bytes(piece->length, '\0');
      reader.ReadNew(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
      new_bytes += bytes.size();
    }
    EXPECT_LE(new_bytes, r.new_at_most);
    testing::MemoryStream patch(*raw);
    std::string made;
    patching::ApplyPatch(
        patch,
        [&before](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
          std::memcpy(out, before.data() + offset, size);
        },
        [&made](const std::uint8_t* data, std::size_t size) {
          made.append(reinterpret_cast<const char*>(data), size);
        });
    EXPECT_TRUE(made == now);
  }
  EXPECT_EQ(ChunkFolder(".patches"),
            (std::set<std::string>{std::to_string(revision - 1) + ".patches",
                                   std::to_string(revision) + ".patches"}));
  // Revision 7's content was all new, so only revision 6's patch is named still.
  EXPECT_EQ(ChunkFolder(".patch").size(), 1u);
}

// The build's figure for a player of the previous revision is what that player's launcher
// downloads, by the launcher's own choices: it reads no list for a change whose files are all too
// small to have parts (a figure of the .bz2 plus a list nobody reads once said "64 bytes instead of
// 39"), and where it reads the lists but no part pays, the lists are all that is added.
TEST_F(PublishChunks, TheDeltaFigureIsWhatAPlayersLauncherDownloads) {
  const std::string medium = testing::MixedBytes(300000, 5);  // a .bz2 with parts worth looking for
  Write("medium.dat", medium);
  Build(1);
  const auto bz2 = [this](const std::string& name) {
    return static_cast<std::uint64_t>(fs::file_size(Path("tree/" + name + ".bz2")));
  };
  const auto patch_of = [this](std::int32_t revision, const std::string& from,
                               const std::string& to) -> std::uint64_t {
    const auto list =
        manifest::ReadPatchList(ReadFile("tree/chunks/" + manifest::PatchListFileName(revision)));
    if (!list || !list->patches.contains({from, to}) || !list->patches.at({from, to})) {
      ADD_FAILURE() << "revision " << revision << " lists no patch";
      return 0;
    }
    return static_cast<std::uint64_t>(list->patches.at({from, to})->size);
  };
  enum class Lists { kNone, kPatches, kBoth };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> changed;  // their .bz2 make the whole figure
    Lists read;
    bool by_parts;  // the big file comes by its patch
  };
  const Case cases[] = {
      {"a small file changed",
       [this] { Write("small.txt", "its second revision"); },
       {"small.txt"},
       Lists::kNone,
       false},
      {"a file added",
       [this] { Write("new.txt", "a file the player has not got"); },
       {"new.txt"},
       Lists::kNone,
       false},
      {"a file of too few bytes for chunks, but a .bz2 worth a look",
       [this, &medium] { Write("medium.dat", medium + "!"); },
       {"medium.dat"},
       Lists::kBoth,
       false},
      {"the big file edited in its middle",
       [this] { EditBigFile("a few new words"); },
       {"data/big.dat"},
       Lists::kPatches,
       true},
      {"the big file all new",
       [this] { Write("data/big.dat", TextLikeBytes(kBigSize, 77)); },
       {"data/big.dat"},
       Lists::kPatches,
       false},
  };
  std::int32_t revision = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string big_before = client_.at("data/big.dat");
    c.change();
    const auto delta = Build(++revision).delta;
    std::uint64_t whole = 0;
    for (const std::string& name : c.changed) whole += bz2(name);
    EXPECT_EQ(delta.whole_download_bytes, whole);
    std::uint64_t expected = whole;
    if (c.by_parts) {
      expected = patch_of(revision, Md5Of(big_before), Md5Of(client_.at("data/big.dat")));
      EXPECT_LT(2 * expected, whole);
    }
    if (c.read != Lists::kNone) expected += delta.patch_list_bytes;
    if (c.read == Lists::kBoth) expected += delta.list_bytes;
    EXPECT_EQ(delta.delta_download_bytes, expected);
    EXPECT_EQ(delta.by_parts, c.by_parts ? 1u : 0u);
  }
}

}  // namespace
}  // namespace tolvane
