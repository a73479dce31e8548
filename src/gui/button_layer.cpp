/*
 * Keeps the buttons as a stack of entries and turns mouse events into calls on them and repaints
 * of the window. Pointer positions are converted to units first, because the entries' places are
 * in units. The hovered and the pressed button are remembered as indices into the entries, -1 for
 * none; entries are only ever appended, so an index stays valid from one event to the next.
 */
#include "gui/button_layer.h"

#include <utility>

#include "gui/window_units.h"

namespace tolvane {

void ButtonLayer::Add(ImageButton& button, const wxRect& place, ButtonDrawing drawing) {
  // Drawn first, while `drawing` can still be called; the next line moves it into the entry.
  ButtonPictures pictures = drawing(skin_, place);
  entries_.push_back({&button, place, std::move(drawing), std::move(pictures)});
}

void ButtonLayer::Redraw() {
  for (Entry& entry : entries_) entry.pictures = entry.drawing(skin_, entry.place);
}

int ButtonLayer::At(const wxPoint& point) const {
  // Runs backwards because Paint draws the last entry on top: where visible entries 2 and 7
  // overlap, 7 gets the pointer.
  for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
    const Entry& entry = entries_[static_cast<std::size_t>(i)];
    if (entry.button->Visible && entry.place.Contains(point)) return i;
  }
  return -1;
}

void ButtonLayer::Hover(int index) {
  // Pointer moves within one button end here, without another MouseEnter or repaint.
  if (index == hovered_) return;
  if (hovered_ >= 0) entries_[static_cast<std::size_t>(hovered_)].button->MouseLeave();
  hovered_ = index;
  if (index >= 0) entries_[static_cast<std::size_t>(index)].button->MouseEnter();
  window_.Refresh(false);
}

void ButtonLayer::ForgetHidden() {
  if (hovered_ >= 0 && !entries_[static_cast<std::size_t>(hovered_)].button->Visible) Hover(-1);
}

bool ButtonLayer::HandleMouse(const wxMouseEvent& event) {
  const wxPoint point = ToUnits(window_, event.GetPosition());
  if (event.ButtonDown()) {
    const int index = At(point);
    if (index < 0) return false;
    ImageButton& button = *entries_[static_cast<std::size_t>(index)].button;
    // A disabled button or another mouse button starts no press, yet the event still counts as
    // handled.
    if (event.LeftDown() && button.Enabled) {
      captured_ = index;
      if (!window_.HasCapture()) window_.CaptureMouse();
      button.LeftButtonDown();
      window_.Refresh(false);
    }
    return true;  // a press on a button never moves the window
  }
  if (event.LeftUp() && captured_ >= 0) {
    // Cleared before the click runs, so its handler finds no press under way. A press on entry 2
    // released over entry 5 passes false to LeftButtonUp.
    const int index = std::exchange(captured_, -1);
    if (window_.HasCapture()) window_.ReleaseMouse();
    // The click may close or hide the window; nothing of it is touched afterwards but the paint.
    entries_[static_cast<std::size_t>(index)].button->LeftButtonUp(At(point) == index);
    window_.Refresh(false);
    return true;
  }
  if (event.Leaving()) {
    // During a press the hover is left alone here; the moves that follow under the capture settle
    // it.
    if (captured_ < 0) Hover(-1);
    return false;
  }
  if (event.Moving() || (event.Dragging() && captured_ >= 0)) {
    const int under = At(point);
    // Under a capture only the captured button learns of the pointer.
    Hover(captured_ < 0 || under == captured_ ? under : -1);
    return captured_ >= 0 || under >= 0;
  }
  return false;
}

void ButtonLayer::Paint(wxDC& dc) const {
  for (const Entry& entry : entries_) {
    if (!entry.button->Visible) continue;
    const ImageButton::Picture shown = entry.button->Shown();
    const wxBitmap& picture = shown == ImageButton::Picture::kPic       ? entry.pictures.pic
                              : shown == ImageButton::Picture::kPicDown ? entry.pictures.pic_down
                                                                        : entry.pictures.pic_up;
    DrawPicture(dc, picture, entry.place.GetTopLeft());
  }
}

void ButtonLayer::PaintFocus(wxDC& dc, const ImageButton* focused) const {
  // A null `focused` matches no entry, so nothing is drawn.
  for (const Entry& entry : entries_) {
    if (entry.button != focused) continue;
    dc.SetPen(wxPen(wxColour(228, 220, 207), 1, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(entry.place).Deflate(2));
  }
}

std::optional<KeyboardButtons::Key> KeyOf(const wxKeyEvent& event) {
  using Key = KeyboardButtons::Key;
  switch (event.GetKeyCode()) {
    case WXK_TAB:
      return event.ShiftDown() ? Key::kBackTab : Key::kTab;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return Key::kEnter;
    case WXK_SPACE:
      return Key::kSpace;
    case WXK_ESCAPE:
      return Key::kEscape;
    default:
      return std::nullopt;
  }
}

}  // namespace tolvane
