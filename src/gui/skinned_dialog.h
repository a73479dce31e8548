#pragma once
// What the launcher's dialogs share: a borderless frame over the main window, cut to the shape of
// the dialog skin with its heading. Main thread only.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/string.h>

#include "gui/button_layer.h"
#include "gui/window_identity.h"

namespace tolvane {

class SkinnedDialog : public wxFrame {
 public:
  // Shows the dialog centred on the main window.
  void ShowOverMainWindow();

 protected:
  // Enables the main window again and gives it the keyboard.
  void GiveBackMainWindow();

  // `role`: see WindowIdentity; `size` in units.
  SkinnedDialog(wxWindow* main_window, const char* role, const wxString& heading,
                const wxSize& size = {220, 300});

  wxWindow* main_window_;
  wxSize size_;
  wxBitmap skin_;
  ButtonLayer buttons_;

 private:
  // The skin, its buttons and the shape drawn again for the screen the dialog is on now.
  void DrawForScreen();

  wxString heading_;
  WindowIdentity identity_;
};

}  // namespace tolvane
