#include "gui/failure_dialog.h"

#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>

#include "gui/message_box.h"
#include "gui/window_units.h"
#include "launcher/launcher_texts.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

const wxSize kSize(460, 300);
constexpr int kRows = 13;
constexpr int kLineHeight = 15;
// Thirteen whole lines, and the scroll bar beside them.
const wxRect kTextBox(22, 48, 400, kRows* kLineHeight);
const wxRect kTrack(430, 48, 6, kRows* kLineHeight);
const wxColour kText(222, 222, 222);
const wxColour kSelection(62, 91, 150);
const wxColour kTrackFill(30, 41, 61);
const wxColour kThumbFill(112, 132, 160);

wxString Utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

// The text's width on `dc`, in units.
ReasonsText::Measure WidthOn(const wxDC& dc) {
  return [&dc](std::string_view text) { return dc.GetTextExtent(Utf8(text)).x; };
}

}  // namespace

FailureDialog::FailureDialog(wxWindow* main_window, std::string log_folder)
    : SkinnedDialog(main_window, "reasons", Utf8(launcher_texts::kFailureDialogHeading), kSize),
      log_folder_(std::move(log_folder)),
      text_(kRows),
      drag_(*this) {
  SetFont(SkinFont(12));
  const wxRect copy(60, 256, 110, 25);
  const wxRect open_log(180, 256, 120, 25);
  const wxRect close(310, 256, 90, 25);
  const std::vector<FlatCaption> row = {
      {Utf8(launcher_texts::kCopyReasonsButton), copy.width},
      {Utf8(launcher_texts::kOpenLogFolderButton), open_log.width},
      {Utf8(launcher_texts::kCloseDialogButton), close.width}};
  for (ImageButton* button : {&copy_, &open_log_, &close_}) {
    button->Supported = false;
    keys_.Add(*button);
  }
  buttons_.Add(copy_, copy, FlatButton(row[0].text, row));
  buttons_.Add(open_log_, open_log, FlatButton(row[1].text, row));
  buttons_.Add(close_, close, FlatButton(row[2].text, row));
  open_log_.Visible = !log_folder_.empty();
  copy_.OnClick = [this] { Copy(ReasonsForClipboard(reasons_)); };
  open_log_.OnClick = [this] { OpenLogFolder(); };
  close_.OnClick = [this] { Hide(); };
  keys_.Cancel = &close_;

  Bind(wxEVT_PAINT, &FailureDialog::OnPaint, this);
  for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                          wxEVT_MOTION, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL}) {
    Bind(type, &FailureDialog::OnMouse, this);
  }
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
  Bind(wxEVT_CHAR_HOOK, &FailureDialog::OnKey, this);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    Relayout();
    event.Skip();  // the skin too
  });
}

void FailureDialog::ShowReasons(const std::vector<std::string>& reasons) {
  reasons_.clear();
  for (const std::string& reason : reasons) reasons_.push_back(Cp1251ToUtf8(reason));
  text_.SetReasons(reasons_);
  ShowOverMainWindow();
  Relayout();
  Raise();
  Refresh(false);
}

void FailureDialog::Relayout() {
  wxClientDC dc(this);
  DrawInUnits(dc, PixelsPerUnit(*this));
  dc.SetFont(GetFont());
  text_.Layout(kTextBox.width, WidthOn(dc));
}

void FailureDialog::Copy(const std::string& utf8) {
  if (utf8.empty()) return;
  {
    wxClipboardLocker clipboard;
    if (!clipboard || !wxTheClipboard->SetData(new wxTextDataObject(Utf8(utf8)))) {
      ShowPlainMessage(this, Utf8(launcher_texts::kReasonsNotCopied));
      return;
    }
  }
  // The reasons stay on the clipboard once the launcher is closed, for a message to support.
  wxTheClipboard->Flush();
}

void FailureDialog::OpenLogFolder() {
  // The folder exists once a run has written its block; a log that could not be written leaves
  // nothing to open, which the player is told.
  if (!wxFileName::DirExists(wxString(log_folder_)) ||
      !wxLaunchDefaultApplication(wxString(log_folder_))) {
    ShowPlainMessage(this, Utf8(launcher_texts::kLogFolderNotOpened) + wxString(log_folder_));
  }
}

void FailureDialog::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  DrawInUnits(dc, PixelsPerUnit(*this));
  DrawPicture(dc, skin_, {0, 0});
  dc.SetFont(GetFont());
  PaintText(dc);
  PaintScrollBar(dc);
  buttons_.Paint(dc);
  buttons_.PaintFocus(dc, keys_.Focused());
}

// The lines in view, each whole in its row, the selected part of each on its highlight.
void FailureDialog::PaintText(wxDC& dc) const {
  const std::string_view text(text_.Text());
  const auto& lines = text_.Lines();
  const auto measure = WidthOn(dc);
  dc.SetTextForeground(kText);
  for (int row = 0; row < kRows; ++row) {
    const std::size_t index = text_.FirstShown() + static_cast<std::size_t>(row);
    if (index >= lines.size()) break;
    const ReasonsText::Line& line = lines[index];
    const int y = kTextBox.y + row * kLineHeight;
    const auto [from, to] = text_.SelectedIn(line);
    if (from < to) {
      const int left = measure(text.substr(line.begin, from - line.begin));
      const int right = measure(text.substr(line.begin, to - line.begin));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(kSelection));
      dc.DrawRectangle(kTextBox.x + left, y, right - left, kLineHeight);
    }
    dc.DrawText(Utf8(text.substr(line.begin, line.end - line.begin)), kTextBox.x, y);
  }
}

// The track beside the text and the thumb where the view is; none while every line is in view.
void FailureDialog::PaintScrollBar(wxDC& dc) const {
  const ReasonsText::Thumb thumb = text_.ThumbIn(kTrack.height);
  if (thumb.height >= kTrack.height) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(kTrackFill));
  dc.DrawRoundedRectangle(kTrack, 3);
  dc.SetBrush(wxBrush(kThumbFill));
  dc.DrawRoundedRectangle(kTrack.x, kTrack.y + thumb.top, kTrack.width, thumb.height, 3);
}

void FailureDialog::OnMouse(wxMouseEvent& event) {
  const wxPoint at = ToUnits(*this, event.GetPosition());
  if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
    wheel_rest_ += event.GetWheelRotation();
    const int notches = wheel_rest_ / std::max(event.GetWheelDelta(), 1);
    wheel_rest_ -= notches * std::max(event.GetWheelDelta(), 1);
    if (text_.Wheel(notches)) Refresh(false);
    return;
  }
  if (HandleTextMouse(event, at)) return;
  if (!drag_.Dragging() && buttons_.HandleMouse(event)) return;
  drag_.Handle(event);
}

bool FailureDialog::HandleTextMouse(const wxMouseEvent& event, const wxPoint& at) {
  const auto place_of = [this, &at] {
    wxClientDC dc(this);
    DrawInUnits(dc, PixelsPerUnit(*this));
    dc.SetFont(GetFont());
    return text_.At((at.y - kTextBox.y) / kLineHeight, at.x - kTextBox.x, WidthOn(dc));
  };
  if (event.LeftDown() && !drag_.Dragging()) {
    if (kTextBox.Contains(at)) {
      selecting_ = true;
      text_.StartSelection(place_of());
    } else if (kTrack.Contains(at)) {
      // On the thumb it is taken; above or below it the view goes a page that way.
      const ReasonsText::Thumb thumb = text_.ThumbIn(kTrack.height);
      const int y = at.y - kTrack.y;
      if (y >= thumb.top && y < thumb.top + thumb.height) {
        thumb_grip_ = y - thumb.top;
      } else {
        text_.Press(y < thumb.top ? ReasonsText::Key::kPageUp : ReasonsText::Key::kPageDown);
      }
    } else {
      return false;
    }
    if (!HasCapture()) CaptureMouse();
    SetFocus();
    Refresh(false);
    return true;
  }
  if (!selecting_ && thumb_grip_ < 0) return false;
  const bool released = event.LeftUp();
  if (event.Dragging() || released) {
    // The release ends the selection where it happened, whatever moves came before it.
    if (selecting_) text_.ExtendSelection(place_of());
    if (thumb_grip_ >= 0) text_.DragThumb(kTrack.height, at.y - kTrack.y - thumb_grip_);
    Refresh(false);
  }
  if (released) {
    selecting_ = false;
    thumb_grip_ = -1;
    if (HasCapture()) ReleaseMouse();
  }
  return true;
}

// Tab goes round the buttons, Enter or Space clicks the focused one, Escape closes; the arrows,
// the page keys, Home and End scroll the reasons; Ctrl+A selects them all and Ctrl+C (or
// Ctrl+Insert) copies the selection.
void FailureDialog::OnKey(wxKeyEvent& event) {
  using Key = ReasonsText::Key;
  static constexpr std::pair<int, Key> kScrollKeys[] = {
      {WXK_UP, Key::kUp},         {WXK_DOWN, Key::kDown},
      {WXK_PAGEUP, Key::kPageUp}, {WXK_PAGEDOWN, Key::kPageDown},
      {WXK_HOME, Key::kHome},     {WXK_END, Key::kEnd},
      {WXK_NUMPAD_UP, Key::kUp},  {WXK_NUMPAD_DOWN, Key::kDown}};
  const int code = event.GetKeyCode();
  if (event.GetModifiers() == wxMOD_CONTROL) {
    if (code == 'A') {
      text_.SelectAll();
      Refresh(false);
      return;
    }
    if (code == 'C' || code == WXK_INSERT) return Copy(text_.SelectedText());
  }
  for (const auto& [scroll_code, key] : kScrollKeys) {
    if (code != scroll_code) continue;
    if (text_.Press(key)) Refresh(false);
    return;
  }
  const auto button_key = KeyOf(event);
  if (!button_key || !keys_.Press(*button_key)) return event.Skip();
  Refresh(false);
}

}  // namespace tolvane
