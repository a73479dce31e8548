#include "gui/message_box.h"

#include <wx/msgdlg.h>

#include "log/run_log.h"
#include "util/cp1251.h"

namespace tolvane {

wxString Shown(const std::string& cp1251) { return wxString::FromUTF8(Cp1251ToUtf8(cp1251)); }

void ShowPlainMessage(wxWindow* parent, const wxString& text) {
  wxMessageBox(text, kApplicationTitle, wxOK | wxICON_NONE, parent);
}

void ShowErrorBox(wxWindow* parent, const std::string& text_cp1251) {
  LogWindowFailure(Cp1251ToUtf8(text_cp1251));
  wxString text = Shown(text_cp1251);
  if (!text.EndsWith(".")) text += ".";
  wxMessageBox(text, kApplicationTitle, wxOK | wxICON_ERROR, parent);
}

void LogWindowFailure(const std::string& text) {
  RunLog().Append(LogTimestamp() + " " + text + "\n");
}

}  // namespace tolvane
