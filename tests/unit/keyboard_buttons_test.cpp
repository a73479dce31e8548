#include "launcher/keyboard_buttons.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using Key = KeyboardButtons::Key;

// Three buttons, a default and a cancel among them, each writing its name down when clicked.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      buttons_[i].OnClick = [this, i] { clicked_.push_back(names_[i]); };
      keys_.Add(buttons_[i]);
    }
    keys_.Default = &buttons_[0];
    keys_.Cancel = &buttons_[2];
  }
  std::vector<std::string> Press(std::initializer_list<Key> keys) {
    clicked_.clear();
    for (const Key key : keys) keys_.Press(key);
    return clicked_;
  }

  std::array<ImageButton, 3> buttons_;
  const std::array<std::string, 3> names_ = {"first", "second", "cancel"};
  KeyboardButtons keys_;
  std::vector<std::string> clicked_;
};

TEST_F(Keyboard, EnterEscapeAndTabWorkTheButtonsAsTheirWindowShowsThem) {
  using Clicks = std::vector<std::string>;
  EXPECT_EQ(Press({Key::kEnter}), Clicks{"first"});  // nothing focused: the default
  EXPECT_EQ(Press({Key::kSpace}), Clicks{});         // Space needs a focus
  EXPECT_EQ(Press({Key::kEscape}), Clicks{"cancel"});
  EXPECT_EQ(Press({Key::kTab, Key::kTab, Key::kEnter}), Clicks{"second"});
  EXPECT_EQ(Press({Key::kTab, Key::kTab, Key::kSpace}), Clicks{"first"});  // round the ring
  EXPECT_EQ(Press({Key::kBackTab, Key::kEnter}), Clicks{"cancel"});

  // Hidden or disabled buttons take no focus and no key.
  buttons_[1].Visible = false;
  buttons_[2].Enabled = false;
  EXPECT_EQ(Press({Key::kTab, Key::kTab, Key::kEnter}), Clicks{"first"});
  EXPECT_EQ(Press({Key::kEscape}), Clicks{});
  buttons_[0].Visible = false;
  EXPECT_EQ(keys_.Focused(), nullptr);
  EXPECT_EQ(Press({Key::kEnter, Key::kTab, Key::kSpace}), Clicks{});
}

}  // namespace
}  // namespace tolvane
