#pragma once
// The options dialog's check boxes and drop-down lists as state, drawn on the skin by the window
// layer (native widgets would not fit the skin's places). A drop-down opens a list of its items
// that closes on a choice, on Escape and on a click elsewhere. The form keeps the keyboard focus
// among the controls in tab order and hands them the keys and clicks the window receives, by the
// places the window gives. Main thread only.

#include <deque>
#include <string>
#include <vector>

namespace tolvane {

struct Place {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

class OptionControl {
 public:
  enum class Kind { kCheck, kList };
  enum class Key { kUp, kDown, kHome, kEnd, kEnter, kSpace, kEscape };

  static OptionControl Check(std::string caption, Place place);
  static OptionControl List(std::vector<std::string> items, Place place);

  Kind kind() const { return kind_; }
  const Place& place() const { return place_; }
  const std::string& caption() const { return caption_; }
  const std::vector<std::string>& items() const { return items_; }

  // A check box's mark, a list's chosen item (-1: none).
  bool Checked = false;
  int Selection = -1;

  bool Opened() const { return opened_; }
  int Highlighted() const { return highlighted_; }
  // Where the open list lies: below the box, or above it where `height` (the window's) ends first.
  Place ListPlace(int height, int item_height) const;

  // A click on the control's own place: a check box toggles, a list opens or closes.
  void Click();
  // A click on item `index` of the open list: chosen, and the list closes.
  void Choose(int index);
  void Close() { opened_ = false; }
  // True when the key did something here.
  bool Press(Key key);

 private:
  OptionControl(Kind kind, std::string caption, std::vector<std::string> items, Place place)
      : kind_(kind), caption_(std::move(caption)), items_(std::move(items)), place_(place) {}
  void Step(int by);

  Kind kind_;
  std::string caption_;
  std::vector<std::string> items_;
  Place place_;
  bool opened_ = false;
  int highlighted_ = -1;
};

class OptionForm {
 public:
  // In tab order; the form keeps them at these addresses.
  OptionControl& Add(OptionControl control);
  const std::deque<OptionControl>& Controls() const { return controls_; }

  int Focused() const { return focused_; }
  // The open list, if one is.
  const OptionControl* OpenList() const;

  // Tab and Shift+Tab move the focus round the controls; an open list closes.
  void Tab(bool backward);
  void Focus(int index) { focused_ = index; }
  // No focus and no open list, as when the form was made.
  void Reset();
  // A key for the open list, or else the focused control; true when it did something (Enter on a
  // closed list and Escape without an open one are left to the window).
  bool Press(OptionControl::Key key);
  // A left click at (x, y) of a window `height` high with list items `item_height` high: on an
  // open list's item, on a control, or elsewhere (an open list closes). True when it was the
  // controls'.
  bool Click(int x, int y, int height, int item_height);

 private:
  std::deque<OptionControl> controls_;
  int focused_ = -1;
};

}  // namespace tolvane
