/*
 * Drives a button through mouse events and checks which picture it shows and which handlers it
 * calls. Hover and press are kept apart: leaving with the button held changes the picture but not
 * the press, and the release decides on the click. The tests send the events in the order a real
 * mouse would and compare the recorded calls with the expected sequence.
 */
#include "launcher/image_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using Picture = ImageButton::Picture;

// A button that writes down its events in order.
struct WatchedButton {
  // The handlers capture this, so a watched button must stay where it was built; a copy would go
  // on writing into the events of the first one.
  WatchedButton() {
    button.OnClick = [this] { events.push_back("click"); };
    button.OnMouseEnter = [this] { events.push_back("enter"); };
    button.OnMouseLeave = [this] { events.push_back("leave"); };
    button.OnMouseDown = [this] { events.push_back("down"); };
    button.OnMouseUp = [this] { events.push_back("up"); };
  }
  ImageButton button;
  std::vector<std::string> events;
};

TEST(ImageButton, PressAndReleaseOverItClicksBeforeItShowsTheHoverPicture) {
  WatchedButton watched;
  ImageButton& button = watched.button;
  EXPECT_EQ(button.Shown(), Picture::kLoaded);
  button.MouseEnter();
  EXPECT_EQ(button.Shown(), Picture::kPicUp);
  button.LeftButtonDown();
  EXPECT_TRUE(button.Pressed());
  EXPECT_EQ(button.Shown(), Picture::kPicDown);
  Picture during_click{};
  // This replaces the recording handler, which is why "click" is absent from the events below. It
  // reads the picture while the click is being handled, when the button must still look pressed.
  button.OnClick = [&] { during_click = button.Shown(); };
  button.LeftButtonUp(true);
  EXPECT_EQ(during_click, Picture::kPicDown);
  EXPECT_EQ(button.Shown(), Picture::kPicUp);
  EXPECT_FALSE(button.Pressed());
  EXPECT_EQ(watched.events, (std::vector<std::string>{"enter", "down", "up"}));
}

TEST(ImageButton, DraggingOutAndBackDecidesTheClick) {
  struct Case {
    std::string name;
    bool back_in;
    bool clicks;
    Picture shown;
  };
  const Case cases[] = {
      {"released outside", false, false, Picture::kPic},
      {"dragged back in", true, true, Picture::kPicUp},
  };
  for (const Case& c : cases) {
    WatchedButton watched;
    ImageButton& button = watched.button;
    button.MouseEnter();
    button.LeftButtonDown();
    button.MouseLeave();
    EXPECT_EQ(button.Shown(), Picture::kPic) << c.name;
    if (c.back_in) {
      button.MouseEnter();
      // The press outlived the way out, so coming back shows the pressed picture and not the hover
      // one.
      EXPECT_EQ(button.Shown(), Picture::kPicDown) << c.name;
    }
    button.LeftButtonUp(c.back_in);
    EXPECT_FALSE(button.Pressed()) << c.name;
    EXPECT_EQ(button.Shown(), c.shown) << c.name;
    const bool clicked =
        std::find(watched.events.begin(), watched.events.end(), "click") != watched.events.end();
    EXPECT_EQ(clicked, c.clicks) << c.name;
  }
}

TEST(ImageButton, UnsupportedButtonsStayStillButClick) {
  WatchedButton watched;
  ImageButton& button = watched.button;
  button.Supported = false;
  button.MouseEnter();
  button.LeftButtonDown();
  button.LeftButtonUp(true);
  button.MouseLeave();
  // Mouse moves and presses leave no trace here, neither in the picture nor in the events; the
  // release still passes the click on.
  EXPECT_EQ(button.Shown(), Picture::kLoaded);
  EXPECT_FALSE(button.Hovered());
  EXPECT_EQ(watched.events, std::vector<std::string>{"click"});
}

TEST(ImageButton, ADisabledButtonShowsItsHoverPictureButGivesNoClick) {
  WatchedButton watched;
  ImageButton& button = watched.button;
  button.Enabled = false;
  button.MouseEnter();
  EXPECT_EQ(button.Shown(), Picture::kPicUp);
  button.LeftButtonDown();
  button.LeftButtonUp(true);
  // The press is ignored as well: no "down" or "up" is reported, and the hover picture stays.
  EXPECT_EQ(button.Shown(), Picture::kPicUp);
  EXPECT_EQ(watched.events, std::vector<std::string>{"enter"});
}

}  // namespace
}  // namespace tolvane
