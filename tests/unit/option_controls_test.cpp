#include "launcher/option_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using Key = OptionControl::Key;

// A list of three over a check box, in a window 100 high with items 10 high: the list opens
// below its box (at y 20 to 52).
class OptionFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = &form_.Add(OptionControl::List({"640x480", "800x600", "1024x768"}, {10, 0, 80, 20}));
    check_ = &form_.Add(OptionControl::Check("Полный экран", {10, 60, 80, 16}));
    list_->Selection = 1;
  }
  bool ClickAt(int x, int y) { return form_.Click(x, y, 100, 10); }

  OptionForm form_;
  OptionControl* list_ = nullptr;
  OptionControl* check_ = nullptr;
};

TEST_F(OptionFormTest, ThePointerOpensChoosesAndClosesAsAPlayerExpects) {
  EXPECT_TRUE(ClickAt(20, 10));  // the box opens its list
  EXPECT_TRUE(list_->Opened());
  EXPECT_EQ(list_->ListPlace(100, 10).y, 20);
  EXPECT_TRUE(ClickAt(20, 44));  // the third item
  EXPECT_FALSE(list_->Opened());
  EXPECT_EQ(list_->Selection, 2);

  ClickAt(20, 10);
  EXPECT_FALSE(ClickAt(95, 95));  // elsewhere: closed, nothing chosen, the window's click
  EXPECT_FALSE(list_->Opened());
  EXPECT_EQ(list_->Selection, 2);

  ClickAt(20, 10);
  EXPECT_TRUE(ClickAt(20, 65));  // on the check box: the list closes and the box toggles
  EXPECT_FALSE(list_->Opened());
  EXPECT_TRUE(check_->Checked);
  EXPECT_EQ(form_.Focused(), 1);
}

TEST_F(OptionFormTest, TheKeyboardReachesEveryControlAndLeavesTheDialogsKeysAlone) {
  struct Step {
    std::initializer_list<Key> keys;
    int selection;
    bool opened;
    bool checked;
  };
  form_.Tab(false);  // the list
  const Step steps[] = {
      {{Key::kDown}, 2, false, false},  // a closed list steps its choice
      {{Key::kDown}, 2, false, false},  // and stops at its end
      {{Key::kHome}, 0, false, false},
      {{Key::kSpace}, 0, true, false},             // Space opens
      {{Key::kDown, Key::kDown}, 0, true, false},  // the highlight moves, the choice waits
      {{Key::kEnter}, 2, false, false},            // Enter takes it
      {{Key::kSpace, Key::kUp, Key::kEscape}, 2, false, false},  // Escape keeps the old one
  };
  for (const Step& step : steps) {
    for (const Key key : step.keys) form_.Press(key);
    EXPECT_EQ(list_->Selection, step.selection);
    EXPECT_EQ(list_->Opened(), step.opened);
  }
  // Enter on a closed list and Escape with none open are the dialog's: apply and cancel.
  EXPECT_FALSE(form_.Press(Key::kEnter));
  EXPECT_FALSE(form_.Press(Key::kEscape));
  form_.Tab(false);
  EXPECT_TRUE(form_.Press(Key::kSpace));
  EXPECT_TRUE(check_->Checked);
  EXPECT_FALSE(form_.Press(Key::kDown));
  form_.Tab(false);  // round to the list again
  EXPECT_EQ(form_.Focused(), 0);
  form_.Tab(true);
  EXPECT_EQ(form_.Focused(), 1);
}

TEST(OptionControl, AnEmptyListChoosesNothingWhateverTheKey) {
  OptionControl empty = OptionControl::List({}, {0, 0, 10, 10});
  for (const Key key : {Key::kHome, Key::kEnd, Key::kDown, Key::kUp}) {
    empty.Press(key);
    EXPECT_EQ(empty.Selection, -1);
  }
}

TEST_F(OptionFormTest, AListWithoutRoomBelowOpensAbove) {
  OptionControl& low = form_.Add(OptionControl::List({"a", "b", "c", "d", "e"}, {10, 80, 80, 20}));
  const Place place = low.ListPlace(100, 10);
  EXPECT_EQ(place.y + place.height, 80);
  low.Click();
  EXPECT_TRUE(form_.Click(20, place.y + 1 + 10 * 3 + 5, 100, 10));
  EXPECT_EQ(low.Selection, 3);
}

}  // namespace
}  // namespace tolvane
