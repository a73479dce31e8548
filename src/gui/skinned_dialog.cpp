#include "gui/skinned_dialog.h"

#include "gui/skin.h"

namespace tolvane {
namespace {

constexpr int kWidth = 220;
constexpr int kHeight = 300;

}  // namespace

SkinnedDialog::SkinnedDialog(wxWindow* main_window, const wxString& title, const wxString& heading)
    : wxFrame(main_window, wxID_ANY, title, wxDefaultPosition, wxSize(kWidth, kHeight),
              wxFRAME_SHAPED | wxBORDER_NONE | wxFRAME_NO_TASKBAR),
      main_window_(main_window),
      skin_(DrawDialogSkin(heading)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  ApplySkinRegion(*this, skin_);  // the white surround is cut away, as in the main window
}

void SkinnedDialog::ShowOverMainWindow() {
  Show();
  // Sized and shaped once shown: without a window manager GTK shows a borderless frame at its
  // smallest first.
  SetClientSize(kWidth, kHeight);
  ApplySkinRegion(*this, skin_);
  CentreOnParent();
}

}  // namespace tolvane
