#pragma once
// TForm2: the client chooser. For now a shell that gives the main window back; starting a client
// comes with the chooser's own work.

#include <wx/frame.h>

namespace tolvane {

class TForm2 : public wxFrame {
 public:
  explicit TForm2(wxWindow* main_window);
};

}  // namespace tolvane
