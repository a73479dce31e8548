#include "bzip2/bzip2_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "digest/md5.h"
#include "support/bzip2_data.h"
#include "support/sandbox.h"

namespace tolvane {
namespace {

// What a decoder delivered: the digest and length of its output, and its error ("" for none).
struct Decoded {
  std::string digest;
  std::int64_t length = 0;
  std::string error;
  // All three members count, so the same error after a different number of bytes is a difference.
  bool operator==(const Decoded&) const = default;
};

// GoogleTest prints both sides with this when they differ; without it a failure would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  return out << d.length << " bytes, " << d.digest << ", error \"" << d.error << "\"";
}

// Bytes delivered before an exception stay in the digest and the length, so where a decoder fails
// is compared as well as how.
Decoded DecodeAll(TStream& decoder) {
  Decoded result;
  MD5Context context;
  MD5Init(context);
  std::vector<char> buffer(65536);
  try {
    for (std::int32_t n; (n = decoder.Read(buffer.data(), 65536)) > 0;) {
      MD5Update(context, buffer.data(), static_cast<std::uint32_t>(n));
      result.length += n;
    }
  } catch (const std::exception& error) {
    result.error = error.what();
  }
  MD5Digest digest;
  MD5Final(digest, context);
  result.digest = DigestToHex(digest);
  return result;
}

class Bzip2DecoderTest : public testing::Sandbox {
 protected:
  // The one-thread stream's reading of `compressed`, the reference for every other.
  Decoded OneThread(const std::string& compressed) {
    WriteFile("in.bz2", compressed);
    TFileStream source(Path("in.bz2").string(), TFileStream::Access::kRead);
    TBZDecompressionStream stream(source);
    return DecodeAll(stream);
  }
  // Block by block on `jobs` threads, or, with `in_memory`, whole on the reading thread.
  Decoded Ours(const std::string& compressed, int jobs, bool in_memory,
               std::vector<std::int64_t> planted = {}) {
    WriteFile("in.bz2", compressed);
    TFileStream source(Path("in.bz2").string(), TFileStream::Access::kRead);
    Bzip2Decoder decoder(source, {.jobs = jobs,
                                  .min_parallel_size = in_memory ? INT64_MAX : 0,
                                  .planted_boundaries = std::move(planted)});
    std::int64_t last = 0;
    decoder.OnProgress = [&] {
      EXPECT_GE(decoder.Consumed(), last) << "progress went back";
      EXPECT_LE(decoder.Consumed(), static_cast<std::int64_t>(compressed.size()));
      last = decoder.Consumed();
    };
    return DecodeAll(decoder);
  }
};

// Flips one bit in a copy, leaving the caller's string as it was. `at` must lie inside it.
std::string Flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
  return bytes;
}

// Every input is decoded by the block-parallel decoder and by the whole-source one exactly as by
// libbz2's one-thread stream: the same bytes, and the same error after the same bytes.
TEST_F(Bzip2DecoderTest, DecodesEveryInputAsTheOneThreadStreamDoes) {
  const std::string mixed = testing::MixedBytes(1500000);
  const std::string many = testing::Bzip2Compress(mixed, 1);  // 15 blocks of 100 kB
  const std::string nine = testing::Bzip2Compress(mixed, 9);
  struct Case {
    std::string name;
    std::string compressed;
    std::vector<std::int64_t> planted{};
  };
  std::vector<Case> cases = {
      {"empty", testing::Bzip2Compress("")},
      {"one block", testing::Bzip2Compress("hello, world")},
      {"many blocks", many},
      {"long runs of one byte", testing::Bzip2Bomb(2)},
      {"runs and text", testing::Bzip2Compress(std::string(3000000, 'a') + mixed, 2)},
      {"random data", testing::Bzip2Compress(testing::RandomBytes(1200000), 3)},
      {"a bit flipped in a block", Flipped(many, many.size() / 2)},
      {"a bit flipped in the first block's CRC", Flipped(many, 11)},
      {"a bit flipped in the stream's CRC", Flipped(many, many.size() - 2)},
      {"cut in the header", many.substr(0, 2)},
      {"cut in the first block", many.substr(0, 5000)},
      {"cut in the middle", many.substr(0, many.size() / 2)},
      {"cut before the end magic", many.substr(0, many.size() - 12)},
      {"cut in the stream's CRC", many.substr(0, many.size() - 2)},
      {"trailing bytes", many + "garbage"},
      {"two streams", many + testing::Bzip2Compress("second")},
      {"not bzip2", std::string(3000, 'x')},
      {"false boundaries planted", nine, {40, 100, 5001, 70000, 3000000, 5000000}},
      {"false boundaries in a damaged stream", Flipped(nine, nine.size() / 3), {20000, 3000000}},
  };
  for (char level = '1'; level <= '9'; ++level) {
    cases.push_back({std::string("block size ") + level,
                     testing::Bzip2Compress(mixed.substr(0, 250000 * (level - '0')), level - '0')});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int jobs = 1 << (i % 3);  // the reading thread alone, as many as cores here, and more
    const Decoded reference = OneThread(cases[i].compressed);
    EXPECT_EQ(Ours(cases[i].compressed, jobs, false, cases[i].planted), reference)
        << cases[i].name << ", " << jobs << " jobs";
    EXPECT_EQ(Ours(cases[i].compressed, 1, true), reference) << cases[i].name << ", in memory";
  }
}

}  // namespace
}  // namespace tolvane
