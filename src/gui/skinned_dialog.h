#pragma once
// What the launcher's two dialogs share: a borderless 220 x 300 frame over the main window, cut
// to the shape of the dialog skin with its heading. Main thread only.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/string.h>

namespace tolvane {

class SkinnedDialog : public wxFrame {
 public:
  // Shows the dialog centred on the main window.
  void ShowOverMainWindow();

 protected:
  SkinnedDialog(wxWindow* main_window, const wxString& title, const wxString& heading);

  wxWindow* main_window_;
  wxBitmap skin_;
};

}  // namespace tolvane
