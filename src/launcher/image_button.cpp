#include "launcher/image_button.h"

namespace tolvane {
namespace {

void Call(const ImageButton::Event& event) {
  if (event) event();
}

}  // namespace

void ImageButton::MouseEnter() {
  if (!Supported) return;
  hovered_ = true;
  shown_ = pressed_ ? Picture::kPicDown : Picture::kPicUp;
  Call(OnMouseEnter);
}

void ImageButton::MouseLeave() {
  if (!Supported) return;
  hovered_ = false;
  shown_ = Picture::kPic;
  Call(OnMouseLeave);
}

void ImageButton::LeftButtonDown() {
  if (!Enabled || !Visible) return;
  tracking_click_ = true;
  if (!Supported) return;
  pressed_ = true;
  if (hovered_) shown_ = Picture::kPicDown;
  Call(OnMouseDown);
}

// The click runs first, before the button goes back to its hover picture: a long click handler
// leaves its button pressed until it returns.
void ImageButton::LeftButtonUp(bool over) {
  if (!tracking_click_ && (!Enabled || !Visible)) return;  // the release goes to no one
  const bool clicks = tracking_click_ && over && Enabled;
  tracking_click_ = false;
  if (clicks) Call(OnClick);
  if (!Supported) return;
  pressed_ = false;
  if (hovered_) shown_ = Picture::kPicUp;
  Call(OnMouseUp);
}

}  // namespace tolvane
