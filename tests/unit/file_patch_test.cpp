#include "delta_formats/file_patch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/memory_stream.h"

namespace tolvane::patching {
namespace {

using testing::MemoryStream;

const std::string kEarlier = "The quick brown fox jumps over the lazy dog.";

MD5Digest DigestOf(const std::string& bytes) {
  MD5Context context;
  MD5Init(context);
  MD5Update(context, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  MD5Digest digest;
  MD5Final(digest, context);
  return digest;
}

// The raw bytes of a patch, record by record, as a hostile publisher could write them.
struct RawPatch {
  std::string bytes = "TolvanePatch|1\n";
  RawPatch& Number(std::uint64_t value) {
    do {
      bytes += static_cast<char>((value & 0x7f) | (value > 0x7f ? 0x80 : 0));
      value >>= 7;
    } while (value != 0);
    return *this;
  }
  RawPatch& Digest() {
    bytes += std::string(16, '\x11');
    return *this;
  }
  RawPatch& Ends(std::uint64_t old_size, std::uint64_t new_size) {
    return Number(old_size).Digest().Number(new_size).Digest();
  }
  RawPatch& Copy(std::uint64_t offset, std::uint64_t length) {
    return Number(length << 1 | 1).Number(offset);
  }
  RawPatch& Insert(const std::string& text) {
    Number(std::uint64_t{text.size()} << 1);
    bytes += text;
    return *this;
  }
};

std::string WithoutLast(const std::string& bytes, std::size_t count) {
  return bytes.substr(0, bytes.size() - count);
}

// Applies the patch to kEarlier; the new content, or the reason it was refused.
std::string Apply(const std::string& patch, std::string* why = nullptr) {
  MemoryStream in(patch);
  std::string made;
  try {
    ApplyPatch(
        in,
        [](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
          std::memcpy(out, kEarlier.data() + offset, size);
        },
        [&made](const std::uint8_t* data, std::size_t size) {
          made.append(reinterpret_cast<const char*>(data), size);
        });
  } catch (const EPatchUnusable& error) {
    if (why) *why = error.what();
    return {};
  }
  return made;
}

TEST(FilePatch, WrittenPiecesMakeTheNewContentAndTheEndsReadBack) {
  const std::string now = "The quick red fox jumps over the lazy dog. The fox jumps again.";
  const PatchEnds ends{.old_size = kEarlier.size(),
                       .old_md5 = DigestOf(kEarlier),
                       .new_size = now.size(),
                       .new_md5 = DigestOf(now)};
  MemoryStream again;
  PatchWriter exact(again, ends);
  exact.Copy(0, 10);
  exact.Insert(reinterpret_cast<const std::uint8_t*>("red"), 3);
  exact.Copy(15, kEarlier.size() - 15);
  exact.Insert(reinterpret_cast<const std::uint8_t*>(" The fox"), 8);
  exact.Copy(19, 6);  // " jumps"
  exact.Insert(reinterpret_cast<const std::uint8_t*>(" again."), 7);
  exact.Finish();
  std::string why;
  EXPECT_EQ(Apply(again.Bytes(), &why), now) << why;
  MemoryStream in(again.Bytes());
  const PatchReader reader(in);
  EXPECT_EQ(reader.Ends().old_size, kEarlier.size());
  EXPECT_EQ(reader.Ends().old_md5, DigestOf(kEarlier));
  EXPECT_EQ(reader.Ends().new_size, now.size());
  EXPECT_EQ(reader.Ends().new_md5, DigestOf(now));

  // Pieces that miss the new size are the writer's caller's fault, never a patch.
  MemoryStream short_of_it;
  PatchWriter writer(short_of_it, ends);
  writer.Copy(0, 10);
  EXPECT_THROW(writer.Finish(), std::logic_error);
}

TEST(FilePatch, AnUnsoundPatchIsRefusedWithItsReason) {
  const std::uint64_t size = kEarlier.size();
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"another format", "TolvanePatch|2\n" + RawPatch().Ends(size, 0).Number(0).bytes.substr(15),
       "not a patch of this format"},
      {"cut short in its header", RawPatch().Number(size).bytes,
       "the patch ends before its end record"},
      {"no end record", RawPatch().Ends(size, 4).Copy(0, 4).bytes,
       "the patch ends before its end record"},
      {"new bytes cut short", WithoutLast(RawPatch().Ends(size, 4).Insert("abcd").bytes, 2),
       "the patch ends before its end record"},
      {"a copy past the earlier content",
       RawPatch().Ends(size, 8).Copy(size - 4, 8).Number(0).bytes,
       "the patch copies from past the end of the earlier content"},
      {"a copy from an offset past 2^63",
       RawPatch().Ends(size, 8).Copy(std::uint64_t{1} << 63, 8).bytes,
       "the patch copies from past the end of the earlier content"},
      {"pieces past the new size", RawPatch().Ends(size, 4).Copy(0, 3).Insert("ab").bytes,
       "the patch's pieces run past the new size"},
      {"an end short of the new size", RawPatch().Ends(size, 4).Copy(0, 3).Number(0).bytes,
       "the patch ends short of the new size"},
      {"bytes after the end", RawPatch().Ends(size, 4).Copy(0, 4).Number(0).bytes + "x",
       "bytes follow the patch's end record"},
      {"a number past 64 bits", RawPatch().bytes + std::string(10, '\xff') + "\x01",
       "a number of the patch is longer than 64 bits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(Apply(c.bytes, &why), "");
    EXPECT_EQ(why, c.why);
  }
  // The smallest sound patches: nothing at all, and the earlier content whole.
  EXPECT_EQ(Apply(RawPatch().Ends(size, 0).Number(0).bytes), "");
  EXPECT_EQ(Apply(RawPatch().Ends(size, size).Copy(0, size).Number(0).bytes), kEarlier);
}

}  // namespace
}  // namespace tolvane::patching
