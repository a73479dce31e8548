// The route of a queued file says its next step from where its work stands: the fetch of its way,
// the make once fetched, and a download once more only after a make that failed for what was
// fetched, at most once.

#include "run/install_route.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Way = InstallRoute::Way;
using At = InstallRoute::At;

TEST(InstallRoute, EachStateNamesItsNextStep) {
  struct Case {
    const char* what;
    InstallRoute route;
    InstallStep next;
  };
  const Case cases[] = {
      {"planned whole", {.way = Way::kWhole}, InstallStep::kFetchWhole},
      {"planned by parts", {.way = Way::kByParts}, InstallStep::kFetchParts},
      {"parts not had", {.way = Way::kWholeForPartsNotFetched}, InstallStep::kFetchWhole},
      {"whole after parts", {.way = Way::kWholeAfterParts}, InstallStep::kFetchWhole},
      {"whole after a bad resume", {.way = Way::kWholeAfterBadResume}, InstallStep::kFetchWhole},
      {"whole fetched", {.way = Way::kWhole, .at = At::kFetched}, InstallStep::kMake},
      {"parts fetched", {.way = Way::kByParts, .at = At::kFetched}, InstallStep::kMake},
      {"parts that did not make the file",
       {.way = Way::kByParts, .at = At::kPartsUnusable},
       InstallStep::kFetchAgain},
      {"a resumed download that did not check",
       {.way = Way::kWhole, .at = At::kBadContent, .resumed = true},
       InstallStep::kFetchAgain},
      {"a resumed download after parts not had that did not check",
       {.way = Way::kWholeForPartsNotFetched, .at = At::kBadContent, .resumed = true},
       InstallStep::kFetchAgain},
      {"a download from its start that did not check",
       {.way = Way::kWhole, .at = At::kBadContent},
       InstallStep::kNone},
      {"a resumed download once more after parts that did not check",
       {.way = Way::kWholeAfterParts, .at = At::kBadContent, .resumed = true},
       InstallStep::kNone},
      {"a resumed download once more after a bad resume that did not check",
       {.way = Way::kWholeAfterBadResume, .at = At::kBadContent, .resumed = true},
       InstallStep::kNone},
      {"ended whole", {.way = Way::kWhole, .at = At::kEnded, .resumed = true}, InstallStep::kNone},
      {"ended by parts", {.way = Way::kByParts, .at = At::kEnded}, InstallStep::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextStep(c.route), c.next) << c.what;
  }
}

// The way once more starts from nothing fetched, and is never a first download: its failure is
// the file's alone, and a bad content on it is final.
TEST(InstallRoute, AgainStartsTheWholeFileOnceMore) {
  struct Case {
    InstallRoute from;
    Way way;
  };
  const Case cases[] = {
      {{.way = Way::kByParts, .at = At::kPartsUnusable}, Way::kWholeAfterParts},
      {{.way = Way::kWhole, .at = At::kBadContent, .resumed = true}, Way::kWholeAfterBadResume},
      {{.way = Way::kWholeForPartsNotFetched, .at = At::kBadContent, .resumed = true},
       Way::kWholeAfterBadResume},
  };
  for (const Case& c : cases) {
    const InstallRoute again = c.from.Again();
    EXPECT_EQ(again, (InstallRoute{.way = c.way})) << static_cast<int>(c.from.way);
    EXPECT_FALSE(again.FirstDownload());
    EXPECT_TRUE(c.from.FirstDownload() || c.from.way == Way::kByParts);
  }
}

}  // namespace
}  // namespace tolvane
