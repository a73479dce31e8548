#include "gui/skinned_dialog.h"

#include "gui/message_box.h"
#include "gui/skin.h"
#include "gui/window_units.h"

namespace tolvane {

SkinnedDialog::SkinnedDialog(wxWindow* main_window, const char* role, const wxString& heading,
                             const wxSize& size)
    : wxFrame(main_window, wxID_ANY, kApplicationTitle, wxDefaultPosition,
              ToPixels(*main_window, size), wxFRAME_SHAPED | wxBORDER_NONE | wxFRAME_NO_TASKBAR),
      main_window_(main_window),
      size_(size),
      skin_(DrawDialogSkin(heading, size, PictureScale(*main_window))),
      buttons_(*this, skin_),
      heading_(heading),
      identity_(*this, role) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  ApplySkinRegion(*this, skin_);  // the white surround is cut away, as in the main window
  // Drawn controls only: the window itself takes the keyboard.
  SetCanFocus(true);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent&) { DrawForScreen(); });
}

void SkinnedDialog::DrawForScreen() {
  skin_ = DrawDialogSkin(heading_, size_, PictureScale(*this));
  buttons_.Redraw();
  SetClientSize(ToPixels(*this, size_));
  ApplySkinRegion(*this, skin_);
  Refresh(false);
}

void SkinnedDialog::ShowOverMainWindow() {
  Show();
  // Sized and shaped once shown: without a window manager GTK shows a borderless frame at its
  // smallest first.
  SetClientSize(ToPixels(*this, size_));
  ApplySkinRegion(*this, skin_);
  CentreOnParent();
  // Drawn for the main window's screen; over a main window on another monitor it may be another.
  if (skin_.GetScaleFactor() != PictureScale(*this)) {
    DrawForScreen();
    CentreOnParent();
  }
  // Its keys (Escape, Tab) go to it: raised, it is given the keyboard even where no window
  // manager would.
  Raise();
  SetFocus();
}

void SkinnedDialog::GiveBackMainWindow() {
  main_window_->Enable();
  // Enabled again, the window takes the keys again only once it has the focus.
  main_window_->Raise();
  main_window_->SetFocus();
}

}  // namespace tolvane
