/*
 * Keeps the focus as an index into the added buttons and rechecks usability at each key, since a
 * button can be hidden or disabled while focused.
 */
#include "launcher/keyboard_buttons.h"

namespace tolvane {

bool KeyboardButtons::Click(ImageButton* button) {
  if (!Usable(button) || !button->OnClick) return false;
  button->OnClick();
  return true;
}

void KeyboardButtons::Move(int step) {
  const int count = static_cast<int>(buttons_.size());
  // With no focus, the start lies one step outside the ring: of 4 buttons, Tab lands on 0 and
  // Shift+Tab on (0 - 1 + 4) % 4 = 3.
  int at = focused_ < 0 ? (step > 0 ? -1 : 0) : focused_;
  for (int tried = 0; tried < count; ++tried) {
    at = (at + step + count) % count;
    if (Usable(buttons_[static_cast<std::size_t>(at)])) {
      focused_ = at;
      return;
    }
  }
  focused_ = -1;
}

bool KeyboardButtons::Press(Key key) {
  switch (key) {
    case Key::kTab:
    case Key::kBackTab:
      Move(key == Key::kTab ? 1 : -1);
      return !buttons_.empty();
    case Key::kEnter:
    case Key::kSpace:
      if (Focused() != nullptr) return Click(buttons_[static_cast<std::size_t>(focused_)]);
      // Space without a focused button does nothing.
      return key == Key::kEnter && Click(Default);
    case Key::kEscape:
      return Click(Cancel);
  }
  return false;
}

const ImageButton* KeyboardButtons::Focused() const {
  if (focused_ < 0) return nullptr;
  const ImageButton* button = buttons_[static_cast<std::size_t>(focused_)];
  return Usable(button) ? button : nullptr;
}

}  // namespace tolvane
