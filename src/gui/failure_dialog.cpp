#include "gui/failure_dialog.h"

#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "gui/message_box.h"
#include "gui/window_units.h"
#include "launcher/launcher_texts.h"

namespace tolvane {
namespace {

const wxSize kSize(460, 300);
const wxRect kTextBox(22, 48, 416, 196);
const wxColour kText(222, 222, 222);

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

// `text` broken into lines that fit `width` at the DC's font; a word longer than a line (a long
// URL, say) gets a line of its own and is cut by the box.
wxString Wrapped(wxDC& dc, const wxString& text, int width) {
  wxString result;
  for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
    wxString line;
    for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
      const wxString longer = line.empty() ? word : line + " " + word;
      if (!line.empty() && dc.GetTextExtent(longer).x > width) {
        result += line + "\n";
        line = word;
      } else {
        line = longer;
      }
    }
    result += line + "\n";
  }
  return result;
}

}  // namespace

FailureDialog::FailureDialog(wxWindow* main_window, std::string log_folder)
    : SkinnedDialog(main_window, "FailureReasons", Utf8(launcher_texts::kFailureDialogHeading),
                    kSize),
      log_folder_(std::move(log_folder)),
      drag_(*this) {
  SetFont(SkinFont(12));
  const wxRect open_log(120, 256, 120, 25);
  const wxRect close(260, 256, 80, 25);
  open_log_.Supported = false;
  close_.Supported = false;
  buttons_.Add(open_log_, open_log, FlatButton(Utf8(launcher_texts::kOpenLogFolderButton)));
  buttons_.Add(close_, close, FlatButton(Utf8(launcher_texts::kCloseDialogButton)));
  open_log_.Visible = !log_folder_.empty();
  open_log_.OnClick = [this] { OpenLogFolder(); };
  close_.OnClick = [this] { Hide(); };

  Bind(wxEVT_PAINT, &FailureDialog::OnPaint, this);
  for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW}) {
    Bind(type, &FailureDialog::OnMouse, this);
  }
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      Hide();
    } else {
      event.Skip();
    }
  });
}

void FailureDialog::ShowReasons(const std::vector<std::string>& reasons) {
  text_.clear();
  for (const std::string& reason : reasons) text_ += Shown(reason) + "\n";
  ShowOverMainWindow();
  Raise();
  Refresh(false);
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
  dc.SetTextForeground(kText);
  dc.SetClippingRegion(kTextBox);
  dc.DrawText(Wrapped(dc, text_, kTextBox.width), kTextBox.GetTopLeft());
  dc.DestroyClippingRegion();
  buttons_.Paint(dc);
}

void FailureDialog::OnMouse(wxMouseEvent& event) {
  if (!drag_.Dragging() && buttons_.HandleMouse(event)) return;
  drag_.Handle(event);
}

}  // namespace tolvane
