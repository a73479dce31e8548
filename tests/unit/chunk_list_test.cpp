/*
 * Checks the text form of a chunk list in both directions: writing a list gives an exact text,
 * reading that text gives the same entries back, and a text that breaks a rule is refused with a
 * set reason. The text is a header line and a revision line, then one line per entry with the
 * file's MD5, the index hash and the index size, split by "|". On refusal the reader returns an
 * empty optional and leaves its reason in the string passed to it, which the tests print or
 * compare.
 */
#include "delta_formats/chunk_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "delta_formats/chunk_index.h"

namespace tolvane::manifest {
namespace {

// Sorts before kMd5B, which the expected order of the written lines relies on.
constexpr const char* kMd5A = "0cc175b9c0f1b6a831c399e269772661";
constexpr const char* kMd5B = "92eb5ffee6ae2fec3ad71c777531578f";
constexpr const char* kHash = "00112233445566778899aabbccddeeff";

// Copies the entries into an ordered map of tuples, so that two lists compare by MD5, hash and
// size.
std::map<std::string, std::tuple<chunking::ChunkHash, std::int64_t>> Entries(
    const ChunkList& list) {
  std::map<std::string, std::tuple<chunking::ChunkHash, std::int64_t>> entries;
  for (const auto& [md5, index] : list.indexes) entries[md5] = {index.hash, index.size};
  return entries;
}

// The bytes that kHash spells in hex: byte i is i * 0x11, so 1 gives 0x11 and 15 gives 0xff, the
// most a byte holds.
chunking::ChunkHash Ascending() {
  chunking::ChunkHash hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i * 0x11);
  return hash;
}

TEST(ChunkList, WritesThePublishedTextAndReadsItBack) {
  ChunkList list;
  list.revision = 42;
  // Put in before kMd5A yet expected after it: the text is ordered by MD5, not by insertion. The
  // size is the largest an index may have, 67108864 bytes; one byte more is refused on reading.
  list.indexes[kMd5B] = {chunking::ChunkHash{}, chunking::kMaxIndexBytes};
  list.indexes[kMd5A] = {Ascending(), 84};
  const std::string text = WriteChunkList(list);
  EXPECT_EQ(text, std::string("TolvaneChunkList|1\nRev|42\n") + kMd5A + "|" + kHash + "|84\n" +
                      kMd5B + "|00000000000000000000000000000000|67108864\n");
  std::string why;
  const std::optional<ChunkList> read = ReadChunkList(text, &why);
  // Stops the test on a refusal, because the lines below dereference the optional.
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->revision, 42);
  EXPECT_EQ(Entries(*read), Entries(list));
}

TEST(ChunkList, ReadsWhatAPublisherMayWrite) {
  const std::string line = std::string(kMd5A) + "|" + kHash + "|84";
  const struct {
    const char* name;
    std::string text;
    std::int32_t revision;
    std::size_t entries;
  } cases[] = {
      {"no large files", "TolvaneChunkList|1\nRev|0\n", 0, 0},
      {"CRLF line ends", "TolvaneChunkList|1\r\nRev|7\r\n" + line + "\r\n", 7, 1},
      {"the highest revision", "TolvaneChunkList|1\nRev|2147483647\n" + line + "\n", 2147483647, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const std::optional<ChunkList> list = ReadChunkList(c.text, &why);
    ASSERT_TRUE(list) << why;
    EXPECT_EQ(list->revision, c.revision);
    ASSERT_EQ(list->indexes.size(), c.entries);
    if (c.entries == 1) {
      const IndexName& index = list->indexes.at(kMd5A);
      EXPECT_EQ(index.hash, Ascending());
      EXPECT_EQ(index.size, 84);
    }
  }
}

TEST(ChunkList, AnUnsoundListIsRefusedWithItsReason) {
  const std::string head = "TolvaneChunkList|1\nRev|42\n";
  const std::string md5 = kMd5A;
  const std::string hash = kHash;
  // Adds the line end, so that a case is refused for what its line holds and not for being cut
  // short.
  const auto with_line = [&head](const std::string& line) { return head + line + "\n"; };
  // Expected when a line has enough fields but one of them does not read, and also for a fourth
  // field; fewer than three fields have a reason of their own.
  constexpr const char* kUnreadableLine =
      "a line does not read as a file's MD5, an index name and its size";
  // In the index name cases, hash.substr(1) + "g" keeps 32 characters, so only the last digit is
  // wrong, while hash.substr(2) leaves 30, one byte short. The too long text passes
  // kMaxChunkListBytes by the 26 bytes of the head; its blank lines alone would give "too few
  // fields", so the length must be judged before the lines.
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"nothing", "", "cut short before its revision"},
      {"the header alone", "TolvaneChunkList|1\n", "cut short before its revision"},
      {"another format", "TolvaneChunkList|2\nRev|42\n", "not a chunk list of this format"},
      {"a manifest", "[settings]\nRev|42\n", "not a chunk list of this format"},
      {"no revision line", "TolvaneChunkList|1\n" + md5 + "|" + hash + "|84\n",
       "its revision line does not read"},
      {"revision not a number", "TolvaneChunkList|1\nRev|x\n", "its revision line does not read"},
      {"revision empty", "TolvaneChunkList|1\nRev|\n", "its revision line does not read"},
      {"revision negative", "TolvaneChunkList|1\nRev|-1\n", "its revision line does not read"},
      {"revision past 32 bits", "TolvaneChunkList|1\nRev|2147483648\n",
       "its revision line does not read"},
      {"two fields", with_line(md5 + "|" + hash), "a line has too few fields"},
      {"one field", with_line(md5), "a line has too few fields"},
      {"a blank line", with_line(""), "a line has too few fields"},
      {"upper-case MD5", with_line("0CC175B9C0F1B6A831C399E269772661|" + hash + "|84"),
       kUnreadableLine},
      {"short MD5", with_line(md5.substr(1) + "|" + hash + "|84"), kUnreadableLine},
      {"index name not hex", with_line(md5 + "|" + hash.substr(1) + "g|84"), kUnreadableLine},
      {"short index name", with_line(md5 + "|" + hash.substr(2) + "|84"), kUnreadableLine},
      {"index of no bytes", with_line(md5 + "|" + hash + "|0"), kUnreadableLine},
      {"index longer than an index can be", with_line(md5 + "|" + hash + "|67108865"),
       kUnreadableLine},
      {"negative size", with_line(md5 + "|" + hash + "|-84"), kUnreadableLine},
      {"size with a tail", with_line(md5 + "|" + hash + "|84 "), kUnreadableLine},
      {"a fourth field", with_line(md5 + "|" + hash + "|84|1"), kUnreadableLine},
      {"no final line end", head + md5 + "|" + hash + "|84", "its last line is cut short"},
      {"too long", head + std::string(kMaxChunkListBytes, '\n'), "longer than a chunk list can be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ReadChunkList(c.text, &why));
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
}  // namespace tolvane::manifest
