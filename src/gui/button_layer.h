#pragma once
// The image buttons of a skinned window, drawn on it and fed with its pointer events: hover (also
// for disabled buttons), press with the capture, release and click. Main thread only.

#include <wx/dc.h>
#include <wx/event.h>
#include <wx/window.h>

#include <optional>
#include <vector>

#include "gui/skin.h"
#include "launcher/image_button.h"
#include "launcher/keyboard_buttons.h"

namespace tolvane {

class ButtonLayer {
 public:
  // The buttons of `window`, drawn on `skin` (which lives as long as the layer).
  ButtonLayer(wxWindow& window, const wxBitmap& skin) : window_(window), skin_(skin) {}

  // Buttons added later lie over those added earlier; `place` is in units.
  void Add(ImageButton& button, const wxRect& place, ButtonDrawing drawing);
  // Draws every button's pictures again, on a skin drawn anew for another screen.
  void Redraw();

  // True when the event was for a button (a left press on one, the release of such a press, the
  // pointer moving while no drag of the window runs); false leaves the event to the window.
  bool HandleMouse(const wxMouseEvent& event);

  // A button that has been hidden under the pointer gets its leave.
  void ForgetHidden();
  void Paint(wxDC& dc) const;
  // A dotted frame around `focused` (one of this layer's buttons), when there is one.
  void PaintFocus(wxDC& dc, const ImageButton* focused) const;

 private:
  struct Entry {
    ImageButton* button;
    wxRect place;
    ButtonDrawing drawing;
    ButtonPictures pictures;
  };
  int At(const wxPoint& point) const;  // the topmost visible button at a place in units, or -1
  void Hover(int index);

  wxWindow& window_;
  const wxBitmap& skin_;
  std::vector<Entry> entries_;
  int hovered_ = -1;
  int captured_ = -1;
};

// The key a KeyboardButtons knows, if the event is one.
std::optional<KeyboardButtons::Key> KeyOf(const wxKeyEvent& event);

}  // namespace tolvane
