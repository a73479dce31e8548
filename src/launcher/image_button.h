#pragma once
// The skinned push button of the launcher, as state. It swaps between three pictures as the
// pointer enters, presses and leaves it, and clicks when the left button is pressed on it and
// released over it. The window layer feeds it the pointer's messages and draws `Shown()`.
// Main thread only.

#include <functional>

namespace tolvane {

class ImageButton {
 public:
  // Which picture is shown: the one the window loaded with the form, or one of the three.
  enum class Picture { kLoaded, kPic, kPicUp, kPicDown };
  using Event = std::function<void()>;

  bool Hovered() const { return hovered_; }
  bool Pressed() const { return pressed_; }
  Picture Shown() const { return shown_; }

  // True: swaps pictures and calls the four events; false: a plain picture that still clicks.
  bool Supported = true;
  bool Enabled = true;
  bool Visible = true;

  Event OnClick;
  Event OnMouseEnter;
  Event OnMouseLeave;
  Event OnMouseDown;
  Event OnMouseUp;

  // Showing `Pic` at once, as its setter does.
  void ShowPic() { shown_ = Picture::kPic; }

  // The pointer's messages. Enter and leave reach a disabled button too; presses do not.
  void MouseEnter();
  void MouseLeave();
  void LeftButtonDown();
  // `over` tells whether the pointer is over the button at the release.
  void LeftButtonUp(bool over);

 private:
  bool hovered_ = false;
  bool pressed_ = false;
  bool tracking_click_ = false;  // the press began on this button (it holds the capture)
  Picture shown_ = Picture::kLoaded;
};

}  // namespace tolvane
