#pragma once
// Drag to move for a skinned window without a caption bar: any mouse button pressed on the
// window's surface moves it with the pointer until released. Main thread only.

#include <wx/event.h>
#include <wx/toplevel.h>

namespace tolvane {

class WindowDrag {
 public:
  explicit WindowDrag(wxTopLevelWindow& window) : window_(window) {}

  bool Dragging() const { return dragging_; }
  // Feeds a mouse event of the window's surface.
  void Handle(const wxMouseEvent& event);

 private:
  wxTopLevelWindow& window_;
  bool dragging_ = false;
  wxPoint start_;  // where the button went down on the window, in units
};

}  // namespace tolvane
