/*
 * Builds a small frame whose cancel button and close event both run the same step, which hides the
 * frame and enables the main window again.
 */
#include "ui/options_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace tolvane {

TForm1::TForm1(wxWindow* main_window)
    : wxFrame(main_window, wxID_ANY, wxString::FromUTF8("Опции"), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW) {
  auto* cancel = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("Отмена"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(cancel, wxSizerFlags().Border(wxALL, 20));
  SetSizerAndFit(sizer);
  const auto give_back = [this, main_window] {
    Hide();
    main_window->Enable();
  };
  cancel->Bind(wxEVT_BUTTON, [give_back](wxCommandEvent&) { give_back(); });
  // The handler does not destroy the frame, so the same object can be shown again.
  Bind(wxEVT_CLOSE_WINDOW, [give_back](wxCloseEvent&) { give_back(); });
}

}  // namespace tolvane
