#pragma once
// What the keyboard does with a window's image buttons: Tab and Shift+Tab move the focus among
// the visible, enabled ones in the order they were added; Enter or Space clicks the focused one,
// Enter the default one while none has the focus; Escape clicks the cancel one. The window layer
// feeds it the keys and draws the focus. Main thread only.

#include <vector>

#include "launcher/image_button.h"

namespace tolvane {

class KeyboardButtons {
 public:
  enum class Key { kTab, kBackTab, kEnter, kSpace, kEscape };

  // In focus order.
  void Add(ImageButton& button) { buttons_.push_back(&button); }
  ImageButton* Default = nullptr;
  ImageButton* Cancel = nullptr;

  // True when the key did something here; false leaves it to the window.
  bool Press(Key key);
  // The button with the focus, if it can still take it.
  const ImageButton* Focused() const;

 private:
  static bool Usable(const ImageButton* button) {
    return button != nullptr && button->Visible && button->Enabled;
  }
  static bool Click(ImageButton* button);
  void Move(int step);

  std::vector<ImageButton*> buttons_;
  int focused_ = -1;
};

}  // namespace tolvane
