#include "gui/window_drag.h"

#include "gui/window_units.h"

namespace tolvane {

void WindowDrag::Handle(const wxMouseEvent& event) {
  const wxPoint point = event.GetPosition();
  if (event.ButtonDown()) {
    dragging_ = true;
    start_ = ToUnits(window_, point);
    if (!window_.HasCapture()) window_.CaptureMouse();
  } else if (event.ButtonUp() && dragging_) {
    dragging_ = false;
    if (window_.HasCapture()) window_.ReleaseMouse();
  } else if (event.Dragging() && dragging_) {
    // The pointer keeps its place on the window, also when a monitor of another scale has just
    // made the window larger or smaller.
    window_.SetPosition(window_.GetPosition() + point - ToPixels(window_, start_));
  }
}

}  // namespace tolvane
