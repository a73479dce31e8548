/*
 * Turns clicks and keys into changes of check boxes and drop-down lists, and leaves the drawing to
 * others. An open list gets the input first; failing that, a key goes to the focused control and a
 * click to the one under the mouse. While a list is open the keys move only its highlight, so
 * Escape or a click elsewhere keeps the old selection.
 */
#include "launcher/option_controls.h"

#include <algorithm>
#include <utility>

namespace tolvane {

OptionControl OptionControl::Check(std::string caption, Place place) {
  return OptionControl(Kind::kCheck, std::move(caption), {}, place);
}

OptionControl OptionControl::List(std::vector<std::string> items, Place place) {
  return OptionControl(Kind::kList, {}, std::move(items), place);
}

Place OptionControl::ListPlace(int height, int item_height) const {
  // The 2 pixels are an edge of one above and one below the items. Three items of 16 give 50; for
  // a box at y 100, 20 high, in a window of 160, 120 + 50 passes the end and the list goes up to y
  // 50.
  const int list_height = static_cast<int>(items_.size()) * item_height + 2;
  const bool below = place_.y + place_.height + list_height <= height;
  return {place_.x, below ? place_.y + place_.height : place_.y - list_height, place_.width,
          list_height};
}

void OptionControl::Click() {
  if (kind_ == Kind::kCheck) {
    Checked = !Checked;
    return;
  }
  opened_ = !opened_;
  highlighted_ = Selection;
}

void OptionControl::Choose(int index) {
  // An index outside the items, such as the -1 of a list without a highlight, changes nothing but
  // still closes the list.
  if (index >= 0 && index < static_cast<int>(items_.size())) Selection = index;
  opened_ = false;
}

void OptionControl::Step(int by) {
  const int last = static_cast<int>(items_.size()) - 1;
  if (last < 0) return;
  int& at = opened_ ? highlighted_ : Selection;
  // With nothing chosen yet, Down starts at the first item and Up at the last; at either end the
  // position stays instead of wrapping round.
  at = std::clamp(at < 0 ? (by > 0 ? 0 : last) : at + by, 0, last);
}

bool OptionControl::Press(Key key) {
  if (kind_ == Kind::kCheck) {
    if (key != Key::kSpace) return false;
    Checked = !Checked;
    return true;
  }
  const int last = static_cast<int>(items_.size()) - 1;
  switch (key) {
    case Key::kUp:
      Step(-1);
      return true;
    case Key::kDown:
      Step(1);
      return true;
    case Key::kHome:
    case Key::kEnd:
      if (last < 0) return false;
      (opened_ ? highlighted_ : Selection) = key == Key::kHome ? 0 : last;
      return true;
    case Key::kEnter:
    case Key::kSpace:
      // Enter on a closed list is the dialog's (its default button); Space opens it.
      if (opened_) {
        Choose(highlighted_);
      } else if (key == Key::kSpace) {
        Click();
      } else {
        return false;
      }
      return true;
    case Key::kEscape:
      if (!opened_) return false;
      opened_ = false;
      return true;
  }
  return false;
}

OptionControl& OptionForm::Add(OptionControl control) {
  controls_.push_back(std::move(control));
  return controls_.back();
}

const OptionControl* OptionForm::OpenList() const {
  const auto open = std::find_if(controls_.begin(), controls_.end(),
                                 [](const OptionControl& control) { return control.Opened(); });
  return open == controls_.end() ? nullptr : &*open;
}

void OptionForm::Tab(bool backward) {
  for (OptionControl& control : controls_) control.Close();
  const int count = static_cast<int>(controls_.size());
  if (count == 0) return;
  // Going back adds count - 1 so that the remainder is never negative: of three controls, 0 leads
  // to (0 + 2) % 3 = 2.
  focused_ =
      focused_ < 0 ? (backward ? count - 1 : 0) : (focused_ + (backward ? count - 1 : 1)) % count;
}

void OptionForm::Reset() {
  for (OptionControl& control : controls_) control.Close();
  focused_ = -1;
}

bool OptionForm::Press(OptionControl::Key key) {
  for (OptionControl& control : controls_) {
    if (control.Opened()) return control.Press(key);
  }
  return focused_ >= 0 && controls_[static_cast<std::size_t>(focused_)].Press(key);
}

bool OptionForm::Click(int x, int y, int height, int item_height) {
  for (OptionControl& control : controls_) {
    if (!control.Opened()) continue;
    const Place list = control.ListPlace(height, item_height);
    if (list.Contains(x, y)) {
      control.Choose((y - list.y - 1) / item_height);
      return true;
    }
    control.Close();
    // Without this return the loop below would open the same list again; a click on another
    // control does go on to that loop and acts there.
    if (control.place().Contains(x, y)) return true;  // a click on its box closes it
  }
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (!controls_[i].place().Contains(x, y)) continue;
    focused_ = static_cast<int>(i);
    controls_[i].Click();
    return true;
  }
  return false;
}

}  // namespace tolvane
