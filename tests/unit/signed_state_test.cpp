#include "trust/signed_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/sandbox.h"

namespace tolvane {
namespace {

TEST(SignedState, AManifestIsOlderByItsRevisionOrBySigningTimeAtTheSameRevision) {
  struct Case {
    SignedState offered;
    std::optional<SignedState> last;
    SignedAge age;
  };
  const Case cases[] = {
      {{1, 0}, std::nullopt, SignedAge::kCurrent},
      {{7, 10}, SignedState{6, 20}, SignedAge::kCurrent},
      {{6, 20}, SignedState{6, 20}, SignedAge::kCurrent},
      {{6, 30}, SignedState{6, 20}, SignedAge::kCurrent},
      {{6, 19}, SignedState{6, 20}, SignedAge::kSignedEarlier},
      {{5, 99}, SignedState{6, 20}, SignedAge::kOlderRevision},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AgeOf(c.offered, c.last), c.age) << c.offered.revision << "@" << c.offered.signed_at;
  }
}

class SignedStateFile : public testing::Sandbox {};

TEST_F(SignedStateFile, ReadsBackWhatWasWrittenAndNothingElse) {
  const std::string path = Path("tolvane.signed").string();
  EXPECT_FALSE(ReadSignedState(path));
  ASSERT_TRUE(WriteSignedState(path, {-3, 1765800000}));
  const std::optional<SignedState> read = ReadSignedState(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->revision, -3);
  EXPECT_EQ(read->signed_at, 1765800000);
  for (const std::string& text :
       {std::string(), std::string("tolvane-signed 1\n6\n"),
        std::string("tolvane-signed 2\n6\n1\n"), std::string("tolvane-signed 1\nsix\n1\n"),
        std::string("tolvane-signed 1\n6\n-1\n"),
        "tolvane-signed 1\n6\n1\n" + std::string(300, ' ')}) {
    WriteFile("tolvane.signed", text);
    EXPECT_FALSE(ReadSignedState(path)) << text;
  }
}

}  // namespace
}  // namespace tolvane
