#pragma once
// TForm1: the game options dialog. For now a shell that gives the main window back; the options
// themselves come with the dialog's own work.

#include <wx/frame.h>

namespace tolvane {

class TForm1 : public wxFrame {
 public:
  explicit TForm1(wxWindow* main_window);
};

}  // namespace tolvane
