#include "delta_formats/patch_list.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::manifest {
namespace {

constexpr const char* kMd5A = "0cc175b9c0f1b6a831c399e269772661";
constexpr const char* kMd5B = "92eb5ffee6ae2fec3ad71c777531578f";
constexpr const char* kHash = "00112233445566778899aabbccddeeff";

TEST(PatchList, WritesThePublishedTextAndReadsItBack) {
  PatchList list;
  list.revision = 7;
  chunking::ChunkHash hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i * 0x11);
  list.patches[{kMd5A, kMd5B}] = PatchName{.hash = hash, .size = 1234, .new_size = 5 << 20};
  list.patches[{kMd5B, kMd5A}] = std::nullopt;
  const std::string text = WritePatchList(list);
  EXPECT_EQ(text, std::string("TolvanePatchList|1\nRev|7\n") + kMd5A + "|" + kMd5B + "|" + kHash +
                      "|1234|5242880\n" + kMd5B + "|" + kMd5A + "|whole\n");
  std::string why;
  const auto read = ReadPatchList(text, &why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->revision, 7);
  ASSERT_EQ(read->patches.size(), 2u);
  const auto& patch = read->patches.at({kMd5A, kMd5B});
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->hash, hash);
  EXPECT_EQ(patch->size, 1234);
  EXPECT_EQ(patch->new_size, 5u << 20);
  EXPECT_FALSE(read->patches.at({kMd5B, kMd5A}));
}

TEST(PatchList, AnUnsoundListIsRefusedWithItsReason) {
  const std::string head = "TolvanePatchList|1\nRev|7\n";
  const std::string pair = std::string(kMd5A) + "|" + kMd5B + "|";
  const auto with_line = [&head](const std::string& line) { return head + line + "\n"; };
  constexpr const char* kUnreadable =
      "a line does not read as a patch's name, its size and the new content's size";
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"a chunk list", "TolvaneChunkList|1\nRev|7\n", "not a patch list of this format"},
      {"no revision", "TolvanePatchList|1\n", "cut short before its revision"},
      {"two fields", with_line(std::string(kMd5A) + "|" + kMd5B), "a line has too few fields"},
      {"an MD5 that does not read",
       with_line(std::string(kMd5A).substr(1) + "|" + kMd5B + "|whole"),
       "a line's MD5s do not read"},
      {"whole with more", with_line(pair + "whole|1"), kUnreadable},
      {"a name that does not read", with_line(pair + "xyz|1|2"), kUnreadable},
      {"a patch of no bytes", with_line(pair + kHash + "|0|2"), kUnreadable},
      {"no new size", with_line(pair + kHash + "|1"), kUnreadable},
      {"a negative new size", with_line(pair + kHash + "|1|-2"), kUnreadable},
      {"no final line end", head + pair + "whole", "its last line is cut short"},
      {"too long", head + std::string(kMaxPatchListBytes, '\n'), "longer than a patch list can be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ReadPatchList(c.text, &why));
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
}  // namespace tolvane::manifest
