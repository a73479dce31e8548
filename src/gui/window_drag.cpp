#include "gui/window_drag.h"

namespace tolvane {

void WindowDrag::Handle(const wxMouseEvent& event) {
  const wxPoint point = event.GetPosition();
  if (event.ButtonDown()) {
    dragging_ = true;
    start_ = point;
    if (!window_.HasCapture()) window_.CaptureMouse();
  } else if (event.ButtonUp() && dragging_) {
    dragging_ = false;
    if (window_.HasCapture()) window_.ReleaseMouse();
  } else if (event.Dragging() && dragging_) {
    // The pointer keeps its place on the window.
    window_.SetPosition(window_.GetPosition() + point - start_);
  }
}

}  // namespace tolvane
